#pragma once
// Two simple pages of the start page: the about page (title, version, links
// to the maker's pages, this computer's identifier) and the what's-new page
// (the change list "WhatsNew.txt" shipped beside the program, shown as
// formatted text with clickable links).
#include "shell/unTabFormInterfaces.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QTextBrowser;
class QUrl;
class TWrapper;

// One label-and-link row of the about page.
struct TAboutLink {
    QString Caption; // with its ":"
    QString Address;
    bool operator==(const TAboutLink &) const = default;
};

// The rows the about page shows: nothing without web links; the re-branding
// row only without a "Vantor" folder beside the program; the online version
// only for an account on the maker's store (AOnlineAccount not empty).
QList<TAboutLink> AboutPageLinks(bool AShowWebLinks, bool ARebrandingFolderExists,
                                 const QString &AOnlineAccount);

// The folder of the program ("WhatsNew.txt", "Vantor"): the one set here
// (tests), else the program's own.
QString AboutProgramFolder();
void SetAboutProgramFolder(const QString &AFolder);

// What the about page asks of the synchronisation: a new-version check on
// its next round (nothing while it is empty).
std::function<void()> &AboutNewVersionCheckHook();

class TAboutSheetSubForm : public QWidget, public ITabForm
{
    Q_OBJECT
public:
    explicit TAboutSheetSubForm(QWidget *AParent = nullptr);
    ~TAboutSheetSubForm() override;

    bool GetFormShowing() override { return FFormShowing; }
    // Showing builds the page and asks for a new-version check.
    void SetFormShowing(bool AValue) override;

    // The open database's account on the maker's store (its online version).
    void SetOnlineAccount(const QString &AValue) { FOnlineAccount = AValue; }
    TWrapper *Wrapper() const { return FWrapper.get(); }
    void Build();

protected:
    void resizeEvent(QResizeEvent *AEvent) override;

private:
    std::unique_ptr<TWrapper> FWrapper;
    QString FOnlineAccount;
    bool FFormShowing = false;
};

// The what's-new text as paragraphs of runs.
struct TWhatsNewRun {
    QString Text;
    QString Link; // the jump target of a link run; empty for text
    bool Head = false;
    bool operator==(const TWhatsNewRun &) const = default;
};
struct TWhatsNewParagraph {
    bool Bullet = false;
    QList<TWhatsNewRun> Runs;
};
// A line "Версия …" is a grey heading; an empty line an empty paragraph (a
// gap); a line "- …" a bullet; other lines run on in the paragraph before
// (after a heading or a gap they start one). Web and e-mail addresses become
// links.
QList<TWhatsNewParagraph> WhatsNewParagraphs(const QStringList &ALines);
// The paragraphs as HTML in the given colours (#rrggbb); the links' anchors
// are "link:" and their number in text order.
QString WhatsNewHtml(const QList<TWhatsNewParagraph> &AParagraphs, const QString &AText,
                     const QString &AGrey, const QString &ALink);
// Where a link opens: "mailto:" + a target holding "@", else the target.
QString WhatsNewLinkTarget(const QString &ATarget);

class TWhatsNewSheetSubForm : public QWidget, public ITabForm
{
    Q_OBJECT
public:
    // Loads "WhatsNew.txt"; a failure is reported and the page stays empty.
    explicit TWhatsNewSheetSubForm(QWidget *AParent = nullptr);
    ~TWhatsNewSheetSubForm() override;

    bool GetFormShowing() override { return FFormShowing; }
    void SetFormShowing(bool AValue) override { FFormShowing = AValue; }

    QTextBrowser *Browser() const { return FBrowser; }
    const QList<TWhatsNewParagraph> &Paragraphs() const { return FParagraphs; }
    // Tells where a clicked link goes (the shell by default).
    std::function<void(const QString &ATarget)> OnOpenLink;

protected:
    void changeEvent(QEvent *AEvent) override;

private:
    void Recolor();
    void LinkClicked(const QUrl &AUrl);

    QTextBrowser *FBrowser = nullptr;
    QList<TWhatsNewParagraph> FParagraphs;
    bool FFormShowing = false;
    bool FRecoloring = false;
};
