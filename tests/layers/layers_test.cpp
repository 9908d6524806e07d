// Holds the sources to the table of allowed folder dependencies (cmake/layers.txt): every quoted
// #include of every source folder must name a header of its own folder or of a folder the table
// lets it use.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>

#include "test_support.h"

namespace {

// What ReadTable makes of the file. Problems are collected instead of ending the read, and
// Violations starts its own list with them, so a broken table fails the check like a bad include.
struct Table {
    QMap<QString, QStringList> uses;  // folder -> folders it may use directly
    QStringList errors;
};

Table ReadTable(const QString& path) {
    Table t;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        t.errors << "cannot read " + path;
        return t;
    }
    int lineNo = 0;
    while (!f.atEnd()) {
        // Counted before blank and comment lines are skipped, so that the number in a message is
        // the line of the file.
        ++lineNo;
        QString line = QString::fromUtf8(f.readLine());
        // Without a '#' indexOf gives -1, and left(-1) returns the whole line.
        line = line.left(line.indexOf('#')).trimmed();
        if (line.isEmpty()) continue;
        const int colon = line.indexOf(':');
        if (colon < 0) {
            t.errors << QString("%1:%2: no colon").arg(path).arg(lineNo);
            continue;
        }
        // "high : low" gives the folder "high" with the one use "low". "low :" gives an empty
        // list, which still makes "low" a listed folder.
        const QString folder = line.left(colon).trimmed();
        // The second line is reported, and then its uses replace those of the first.
        if (t.uses.contains(folder))
            t.errors << QString("%1:%2: %3 listed twice").arg(path).arg(lineNo).arg(folder);
        t.uses[folder] = line.mid(colon + 1).split(' ', Qt::SkipEmptyParts);
    }
    // Done after the last line, so a folder may be used above the line that lists it.
    for (auto it = t.uses.cbegin(); it != t.uses.cend(); ++it)
        for (const QString& used : it.value())
            if (!t.uses.contains(used))
                t.errors << it.key() + " uses " + used + ", which the table does not list";
    return t;
}

// Every folder a folder may include from: itself and the closure of its uses.
QSet<QString> Allowed(const Table& t, const QString& folder) {
    QSet<QString> allowed{folder};
    QStringList queue = t.uses.value(folder);
    while (!queue.isEmpty()) {
        const QString f = queue.takeFirst();
        // Folders already taken are not expanded again, which also ends the loop when the table
        // has a cycle.
        if (allowed.contains(f)) continue;
        allowed.insert(f);
        queue << t.uses.value(f);
    }
    return allowed;
}

// The table folder a path belongs to: the longest listed folder that contains it.
QString UnitOf(const Table& t, const QString& relDir) {
    QString best;
    for (auto it = t.uses.cbegin(); it != t.uses.cend(); ++it) {
        const QString& f = it.key();
        // The added slash keeps "platform" from matching a sibling such as "platform2".
        if ((relDir == f || relDir.startsWith(f + '/')) && f.size() > best.size()) best = f;
    }
    return best;
}

bool DependsOn(const Table& t, const QString& from, const QString& to) {
    // Allowed includes the folder itself, so that case is taken out first.
    return from != to && Allowed(t, from).contains(to);
}

// The folders at the top of the tree that hold no product sources.
const QStringList kNotSources = {"build", "tests", "bench",        "fuzz", "samples", "scripts",
                                 "docs",  "cmake", "node_modules", ".git", ".ci"};

// Returns one line of text for each problem: those of the table, then cycles, then files and their
// includes. An empty list means the tree keeps to the table.
QStringList Violations(const QString& root, const Table& t) {
    QStringList out = t.errors;
    // Looks at each direct use and asks whether the used folder leads back. Comparing the names
    // reports two folders that use each other once, not twice. No cycle of two or more folders is
    // missed, since going round it must step at least once from a smaller name to a larger one.
    for (auto it = t.uses.cbegin(); it != t.uses.cend(); ++it)
        for (const QString& used : it.value())
            if (it.key() < used && DependsOn(t, used, it.key()))
                out << "cycle: " + it.key() + " and " + used + " use each other";

    // Angle-bracket includes do not match and are left alone. The backslash before the last quote
    // is needed because a bracket followed directly by a quote would end the raw string. In the
    // pattern it still means a plain quote.
    const QRegularExpression include(R"(^\s*#\s*include\s*"([^"]+)\")");
    QDirIterator files(root, {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
    const QDir top(root);
    while (files.hasNext()) {
        const QString path = files.next();
        const QString rel = top.relativeFilePath(path);
        // Just the first part of the path counts: tests/x.cpp is skipped, but a folder called
        // "tests" deeper in the tree is checked.
        if (kNotSources.contains(rel.section('/', 0, 0))) continue;
        // For a file directly in the root this is ".", which belongs to no unit, so such a file is
        // reported.
        const QString relDir = QFileInfo(rel).path();
        const QString unit = UnitOf(t, relDir);
        if (unit.isEmpty()) {
            out << rel + ": its folder is not in the layer table";
            continue;
        }
        const QSet<QString> allowed = Allowed(t, unit);
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            out << rel + ": cannot read";
            continue;
        }
        int lineNo = 0;
        while (!f.atEnd()) {
            ++lineNo;
            const auto m = include.match(QString::fromUtf8(f.readLine()));
            if (!m.hasMatch()) continue;
            const QString name = m.captured(1);
            // A bare name is a header beside the file or in its folder's own root.
            QString target;
            // The file's own folder is tried before the unit's root, so a header beside the file
            // wins over one of the same name there.
            if (!name.contains('/')) {
                if (QFileInfo::exists(top.filePath(relDir + '/' + name)))
                    target = relDir + '/' + name;
                else if (QFileInfo::exists(top.filePath(unit + '/' + name)))
                    target = unit + '/' + name;
            } else if (QFileInfo::exists(top.filePath(name))) {
                // A name with a slash is looked up from the root of the tree, not from the
                // including file.
                target = name;
            }
            const QString where = QString("%1:%2: ").arg(rel).arg(lineNo);
            if (target.isEmpty()) {
                out << where + "\"" + name + "\" is not a header of the tree";
                continue;
            }
            // The unit is taken from where the header was found, so the most specific listed
            // folder decides here too.
            const QString targetUnit = UnitOf(t, QFileInfo(target).path());
            if (targetUnit.isEmpty())
                out << where + "\"" + name + "\" is in a folder the layer table does not list";
            else if (!allowed.contains(targetUnit))
                out << where + unit + " may not include \"" + name + "\" (" + targetUnit + ")";
        }
    }
    // The directory iterator promises no order, and sorting makes the report the same on each run.
    out.sort();
    return out;
}

// Empty if the variable is not set.
QString SourceRoot() { return qEnvironmentVariable("HALVIO_TEST_SOURCE_DIR"); }

TEST(Layers, EveryIncludeOfTheTreeIsAllowedByTheTable) {
    ASSERT_FALSE(SourceRoot().isEmpty());
    const Table t = ReadTable(SourceRoot() + "/cmake/layers.txt");
    // An empty table would make each source file a violation, so stop before that flood.
    ASSERT_FALSE(t.uses.isEmpty());
    const QStringList v = Violations(SourceRoot(), t);
    EXPECT_TRUE(v.isEmpty()) << v.join('\n').toStdString();
}

TEST(Layers, TheModelSitsBelowTheWindows) {
    const Table t = ReadTable(SourceRoot() + "/cmake/layers.txt");
    // DependsOn follows the closure, so a path through other folders counts too. A name the table
    // does not list has no uses and passes, so a folder renamed in the table has to be renamed
    // here as well.
    for (const QString lower : {"platform", "kob", "player/audio", "player/richtext", "player/image",
                                "player/document", "player/engine", "tools/halvio"}) {
        for (const QString ui : {"platform/ui", "kob/dlg", "player/media", "player/display", "player/holds",
                                 "player/panels", "player/memo", "player/app"})
            EXPECT_FALSE(DependsOn(t, lower, ui)) << lower.toStdString() << " -> " << ui.toStdString();
    }
    // These forbid one direction only and say nothing about the reverse.
    EXPECT_FALSE(DependsOn(t, "player/display", "player/engine"));
    EXPECT_FALSE(DependsOn(t, "player/display", "player/holds"));
    EXPECT_FALSE(DependsOn(t, "player/document", "player/display"));
}

// The check itself, on small trees made here.
struct BadTree {
    // Becomes part of the test's name, so it has to be unique and made of letters, digits or
    // underscores.
    const char* name;
    const char* table;
    std::vector<std::pair<const char*, const char*>> files;  // path, contents
    const char* expected;                                    // a part of the one violation
};

class LayersCheck : public ::testing::TestWithParam<BadTree> {};

TEST_P(LayersCheck, FindsTheViolation) {
    const BadTree& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    halvio::test::WriteFile(dir.filePath("cmake/layers.txt"), c.table);
    for (const auto& [path, text] : c.files) halvio::test::WriteFile(dir.filePath(path), text);
    const QStringList v = Violations(dir.path(), ReadTable(dir.filePath("cmake/layers.txt")));
    // Exactly one, so a case also shows that the rest of its tree raises no complaint. The
    // assertion has to stop the test, as first() needs an entry.
    ASSERT_EQ(v.size(), 1) << v.join('\n').toStdString();
    EXPECT_TRUE(v.first().contains(c.expected)) << v.first().toStdString();
}

const char* kTwoLayers = "low :\nhigh : low\n";

INSTANTIATE_TEST_SUITE_P(
    Trees, LayersCheck,
    ::testing::Values(
        BadTree{"Upward",
                kTwoLayers,
                {{"low/a.h", "#pragma once\n#include \"high/b.h\"\n"}, {"high/b.h", "#pragma once\n"}},
                "low may not include \"high/b.h\""},
        BadTree{"UnlistedFolder", kTwoLayers, {{"other/c.cpp", "int c;\n"}}, "not in the layer table"},
        BadTree{"MissingHeader", kTwoLayers, {{"high/b.cpp", "#include \"low/gone.h\"\n"}}, "not a header"},
        BadTree{"UnknownUse", "low : nowhere\n", {{"low/a.h", "#pragma once\n"}}, "does not list"},
        BadTree{"Cycle", "low : high\nhigh : low\n", {{"low/a.h", "#pragma once\n"}}, "cycle"},
        BadTree{"Transitive",
                "low :\nmid : low\nhigh : mid\n",
                {{"low/a.h", "#pragma once\n#include \"mid/b.h\"\n"}, {"mid/b.h", "#pragma once\n"}},
                "low may not include \"mid/b.h\""}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(LayersCheckAllowed, IncludesThroughTheClosureAndBesideTheFilePass) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    halvio::test::WriteFile(dir.filePath("cmake/layers.txt"), "low :\nmid : low\nhigh : mid\n");
    halvio::test::WriteFile(dir.filePath("low/a.h"), "#pragma once\n");
    halvio::test::WriteFile(dir.filePath("high/sub/local.h"), "#pragma once\n");
    // One include for each way to pass: low is reached through mid, local.h lies beside the file,
    // and <QString> is not quoted.
    halvio::test::WriteFile(dir.filePath("high/sub/c.cpp"),
                            "#include \"low/a.h\"\n#include \"local.h\"\n#include <QString>\n");
    // This header does not exist, so the test fails if files under tests are read at all.
    halvio::test::WriteFile(dir.filePath("tests/x.cpp"), "#include \"anything/at/all.h\"\n");
    EXPECT_TRUE(Violations(dir.path(), ReadTable(dir.filePath("cmake/layers.txt"))).isEmpty());
}

}  // namespace
