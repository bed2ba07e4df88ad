/*
 * Checks how file filters are joined into the strings of open and save dialogs, and how a command
 * line is split and searched. The filter tests build a list and read its string again under other
 * arguments or options. The search test keeps one command line to its end, so each step counts on
 * what the earlier ones took out.
 */
#include "controls/widgets/baAppComponents.h"

#include <gtest/gtest.h>

TEST(FileFilters, MergedAndSeparateOpenFilters)
{
    TFileFilters filters;
    filters.AddFilter("png", "Images");
    filters.AddFilter("JPG", "Images");
    filters.AddFilter("Xlsx", "");
    filters.AddFilter("csv", "Tables").UseForOpen = false;
    QStringList defaults;
    EXPECT_EQ(filters.GetFilterString(true, true, false, true, &defaults),
              "Images (*.png, *.jpg)|*.png;*.jpg|XLSX (*.xlsx)|*.xlsx|All Files (*.*)|*.*");
    // One default extension for each entry, in the string's order: the merged Images entry gives
    // its first, png, the all-files entry an empty one.
    EXPECT_EQ(defaults, QStringList({"png", "xlsx", ""}));
    EXPECT_EQ(filters.GetFilterString(true, false, true, false),
              "All Files (*.*)|*.*|Images (*.png)|*.png|Images (*.jpg)|*.jpg|XLSX (*.xlsx)|*.xlsx");
    // Tables appears only here: UseForOpen = false keeps csv out of both strings above.
    EXPECT_EQ(
        filters.GetFilterString(false, false, false, false),
        "Images (*.png)|*.png|Images (*.jpg)|*.jpg|XLSX (*.xlsx)|*.xlsx|Tables (*.csv)|*.csv");
    EXPECT_EQ(filters.Items(2).GetDisplayName(), "XLSX (*.xlsx)");
    EXPECT_EQ(TFileFilter().FileExt, "txt");
}

TEST(FileFilters, DialogFilters)
{
    TOpenSaveDialog dialog;
    dialog.FileFilters.AddFilter("csv", "CSV");
    dialog.FileFilters.AddFilter("txt", "Text");
    QString ext;
    EXPECT_EQ(dialog.SaveFilter(&ext), "CSV (*.csv)|*.csv|Text (*.txt)|*.txt|All Files (*.*)|*.*");
    EXPECT_EQ(ext, "csv");
    dialog.Options = osoSaveNoAllFiles | osoDefaultFilterAll;
    EXPECT_EQ(dialog.SaveFilter(&ext), "CSV (*.csv)|*.csv|Text (*.txt)|*.txt");
    // The all-files entry comes first in open dialogs only.
    EXPECT_TRUE(dialog.OpenFilter().startsWith("All Files (*.*)|*.*|CSV"));
    // This replaces the whole set of options, so osoSaveNoAllFiles, which left the open string its
    // all-files entry, is gone.
    dialog.Options = osoOpenNoAllFiles | osoDefaultFilterAll;
    EXPECT_EQ(dialog.OpenFilter(), "CSV (*.csv)|*.csv|Text (*.txt)|*.txt");

    TOpenSaveDialog empty;
    empty.Options = osoSaveNoAllFiles;
    EXPECT_EQ(empty.SaveFilter(&ext), "");
    // ext served the calls above, so an extension left over from them would show here.
    EXPECT_EQ(ext, "");

    // The patterns come from the part after the bar, with spaces for semicolons, and *.* becomes a
    // plain *.
    EXPECT_EQ(FilterStringToNameFilters("Images (*.png, *.jpg)|*.png;*.jpg|All Files (*.*)|*.*"),
              QStringList({"Images (*.png *.jpg)", "All Files (*)"}));
}

TEST(CommandLine, KeysAndParametersAreConsumed)
{
    TCommandLine line({"WorkPath=/tmp/a b", "logspath=\"/logs\"", "Silent", "LOGSPATH=/second",
                       "silent", "Key=", "Plain", "/data/base.TLM", "other.tlm"});
    QString value = "untouched";
    // Names match in any case, and each call takes out the first match, so the second call finds
    // /second and the third nothing.
    EXPECT_TRUE(line.ExtractParam("LogsPath", value));
    EXPECT_EQ(value, "/logs");
    EXPECT_TRUE(line.ExtractParam("LogsPath", value));
    EXPECT_EQ(value, "/second");
    value = "untouched";
    EXPECT_FALSE(line.ExtractParam("LogsPath", value));
    EXPECT_EQ(value, "untouched");
    EXPECT_FALSE(line.ExtractParam("Plain", value)); // no "=": never a parameter

    EXPECT_TRUE(line.GetParam("workpath", value));
    EXPECT_EQ(value, "/tmp/a b");
    EXPECT_TRUE(line.GetParam("Key", value));
    EXPECT_EQ(value, "");

    EXPECT_TRUE(line.ExtractKey("SILENT"));
    EXPECT_TRUE(line.ExtractKey("Silent"));
    EXPECT_FALSE(line.ExtractKey("Silent"));
    EXPECT_FALSE(line.ExtractKey("Key")); // "Key=" is not the key "Key"

    QString file;
    // The index counts matches from 0: /data/base.TLM is 0, other.tlm 1.
    EXPECT_TRUE(line.GetFileName("*.tlm", file, 1));
    EXPECT_EQ(file, "other.tlm");
    EXPECT_TRUE(line.ExtractFileName("*.tlm", file));
    EXPECT_EQ(file, "/data/base.TLM");
    EXPECT_TRUE(line.RemoveFileName("*.tlm"));
    EXPECT_FALSE(line.GetFileName("*.tlm", file));
    EXPECT_TRUE(line.RemoveParam("Key"));
    // Of nine items, two LogsPath, two Silent, two files and Key= are gone; WorkPath and Plain
    // stay.
    EXPECT_EQ(line.Count(), 2);
    EXPECT_EQ(line.Items(0), "WorkPath=/tmp/a b");
}

TEST(CommandLine, SplitByThePlatformRule)
{
    // A backslash before a quote stays a plain character and the quote still closes; an empty pair
    // of quotes gives an empty item.
    EXPECT_EQ(TCommandLine::SplitCommandLine("tellomar  WorkPath=\"C:\\My Data\\\"\tSilent \"\" x"),
              QStringList({"tellomar", "WorkPath=C:\\My Data\\", "Silent", "", "x"}));
    EXPECT_TRUE(TCommandLine::SplitCommandLine("   ").isEmpty());
}
