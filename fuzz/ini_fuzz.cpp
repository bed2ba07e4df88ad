// Settings file reader and writer: any bytes read without a crash; a key
// written and its section erased again leaves the very bytes of the file
// (whatever their encoding, marks and line ends), and a value written reads
// back, the file's other settings unchanged.
#include "base/files/cuIniFile.h"

#include <QDir>
#include <QFile>

#include <cstdlib>
#include <unistd.h>

namespace
{

QString gIniFuzzFile;

QByteArray IniFuzzBytes()
{
    QFile file(gIniFuzzFile);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every "section/key=value" of the file, in file order.
QStringList IniFuzzValues(const TIniFile &AIni)
{
    QStringList sections, all;
    AIni.ReadSections(sections);
    sections.removeDuplicates();
    for (const QString &section : sections) {
        QStringList values;
        AIni.ReadSectionValues(section, values);
        for (const QString &value : values)
            all << section.toLower() + u'/' + value;
    }
    return all;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    gIniFuzzFile = QDir::temp().filePath(QStringLiteral("ini_fuzz_%1.ini").arg(::getpid()));
    std::atexit([] { QFile::remove(gIniFuzzFile); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *AData, size_t ASize)
{
    const QByteArray bytes(reinterpret_cast<const char *>(AData), qsizetype(ASize));
    {
        QFile file(gIniFuzzFile);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(bytes);
    }
    const QString section = QStringLiteral("Fuzz Section");
    const QString value = QStringLiteral("Значение = \"x\"");
    QStringList before;
    {
        TIniFile ini(gIniFuzzFile);
        before = IniFuzzValues(ini);
        if (!ini.SectionExists(section)) {
            ini.WriteString(section, QStringLiteral("Key"), value);
            if (TIniFile(gIniFuzzFile).ReadString(section, QStringLiteral("Key"), {}) != value)
                std::abort();
            ini.EraseSection(section);
            if (IniFuzzBytes() != bytes)
                std::abort();
        }
    }
    // A key of the file's first section (or a new one) takes a new value.
    QStringList sections;
    TIniFile ini(gIniFuzzFile);
    ini.ReadSections(sections);
    const QString target = sections.value(0, section);
    QStringList keys;
    ini.ReadSection(target, keys);
    const QString key = keys.value(0, QStringLiteral("Key"));
    if (key.contains(u'=') || key.trimmed() != key || key.isEmpty())
        return 0;
    ini.WriteString(target, key, value);
    const TIniFile again(gIniFuzzFile);
    if (again.ReadString(target, key, {}) != value)
        std::abort();
    // Every other setting reads as before.
    const QString written = target.toLower() + u'/' + key + u'=';
    QStringList after = IniFuzzValues(again);
    QStringList expected = before;
    after.removeIf([&](const QString &AItem) { return AItem.startsWith(written, Qt::CaseInsensitive); });
    expected.removeIf([&](const QString &AItem) { return AItem.startsWith(written, Qt::CaseInsensitive); });
    if (after != expected)
        std::abort();
    return 0;
}
