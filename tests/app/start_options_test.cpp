#include "player/app/start_options.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include "test_support.h"

namespace halvio {
namespace {

TEST(StartOptions, OptionsComeFirstAndTheRestIsTheFile) {
    struct Row {
        QStringList args;
        QString file;
        QString trace;
        int exitAfter;
        bool reg;
        bool atEnd = false;
    };
    const Row rows[] = {
        {{}, "", "", -1, false},
        {{"/lectures/a.KOB"}, "/lectures/a.KOB", "", -1, false},
        {{"/lectures/my", "lecture.KOB"}, "/lectures/my lecture.KOB", "", -1, false},
        {{"\"/x y/a.KOB\""}, "\"/x y/a.KOB\"", "", -1, false},  // quotes go at open time
        {{"--trace", "t.jsonl", "--exit-after-ms", "1500", "a.KOB"}, "a.KOB", "t.jsonl", 1500, false},
        {{"--exit-after-ms", "0"}, "", "", 0, false},
        {{"--register"}, "", "", -1, true},
        {{"--exit-at-end", "--trace", "t", "a.KOB"}, "a.KOB", "t", -1, false, true},
        {{"--", "--trace"}, "--trace", "", -1, false},
        // After the file everything belongs to it: the command line names one file.
        {{"/p/a.KOB", "--trace", "x"}, "/p/a.KOB --trace x", "", -1, false},
        {{"/p", "/a.KOB"}, "/p /a.KOB", "", -1, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.args.join('|').toStdString());
        const StartOptions o = ParseStartOptions(r.args);
        EXPECT_TRUE(o.error.isEmpty()) << o.error.toStdString();
        EXPECT_EQ(o.fileToOpen, r.file);
        EXPECT_EQ(o.traceFile, r.trace);
        EXPECT_EQ(o.exitAfterMs, r.exitAfter);
        EXPECT_EQ(o.registerFileType, r.reg);
        EXPECT_EQ(o.exitAtEnd, r.atEnd);
    }
}

TEST(StartOptions, MissingOrBadValuesAndUnknownOptionsAreErrors) {
    for (const QStringList& args :
         {QStringList{"--trace"}, QStringList{"--exit-after-ms"}, QStringList{"--exit-after-ms", "soon"},
          QStringList{"--exit-after-ms", "-5"}, QStringList{"--verbose"}, QStringList{"-x", "a.KOB"},
          QStringList{"--trace", "t", "--helpme", "a.KOB"}}) {
        EXPECT_FALSE(ParseStartOptions(args).error.isEmpty()) << args.join(' ').toStdString();
    }
    EXPECT_EQ(ParseStartOptions({"--frobnicate"}).error, "unknown option --frobnicate");
    // A lecture whose name starts with '-' comes after "--"; a lone '-' is a file name.
    EXPECT_EQ(ParseStartOptions({"--", "-x.KOB"}).fileToOpen, "-x.KOB");
    EXPECT_EQ(ParseStartOptions({"-"}).fileToOpen, "-");
}

// --help and --version end the reading where they stand, as other programs do: an option in error
// before them is still reported, a file after them is not opened.
TEST(StartOptions, HelpAndVersionStopTheReading) {
    struct Row {
        QStringList args;
        bool help;
        bool version;
        bool error;
    };
    const Row rows[] = {
        {{"--help"}, true, false, false},
        {{"-h"}, true, false, false},
        {{"--version"}, false, true, false},
        {{"--trace", "t", "--version", "a.KOB"}, false, true, false},
        {{"--version", "--help"}, false, true, false},
        {{"--bogus", "--help"}, false, false, true},
        {{"a.KOB", "--help"}, false, false, false},  // part of the file's name
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.args.join('|').toStdString());
        const StartOptions o = ParseStartOptions(r.args);
        EXPECT_EQ(o.help, r.help);
        EXPECT_EQ(o.version, r.version);
        EXPECT_EQ(!o.error.isEmpty(), r.error);
        if (r.help || r.version) {
            EXPECT_TRUE(o.fileToOpen.isEmpty());
        }
    }
    // Every option the parser takes is in the help.
    for (const char* option : {"--register", "--trace", "--exit-after-ms", "--exit-at-end", "--screenshots",
                               "--help", "--version", "--"})
        EXPECT_TRUE(StartOptionsHelp().contains(
            QRegularExpression("\\n  (-h, )?" + QRegularExpression::escape(option) + "[ ,]")))
            << option;
}

}  // namespace
}  // namespace halvio
