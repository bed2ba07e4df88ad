#pragma once
// A form shown inside another control (the section forms of the views): owned
// by the parent, without a frame, filling the parent or sized to its client
// area.
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

// Places an existing form inside AParent: owned by it, without a frame; with
// AFill it fills the parent through a zero-margin layout, otherwise it takes
// the parent's client size. Hidden unless AVisible.
inline void PlaceEmbeddedForm(QWidget *AForm, QWidget *AParent, bool AVisible, bool AFill)
{
    AForm->setParent(AParent, Qt::Widget);
    if (AFill) {
        auto *layout = AParent->layout();
        if (!layout) {
            layout = new QVBoxLayout(AParent);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(0);
        }
        layout->addWidget(AForm);
    } else {
        AForm->setGeometry(AParent->contentsRect());
    }
    AForm->setVisible(AVisible);
}

// Creates AForm of class TForm inside AParent (PlaceEmbeddedForm). When the
// constructor raises, AForm stays null and the error passes on.
template <class TForm, class... TArgs>
TForm *CreateEmbeddedForm(TForm *&AForm, QWidget *AParent, bool AVisible, bool AFill,
                          TArgs &&...AArgs)
{
    AForm = nullptr;
    auto form = std::make_unique<TForm>(std::forward<TArgs>(AArgs)...);
    PlaceEmbeddedForm(form.get(), AParent, AVisible, AFill);
    AForm = form.release();
    return AForm;
}
