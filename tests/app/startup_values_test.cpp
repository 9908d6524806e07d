#include "player/app/startup_values.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/settings.h"
#include "platform/ui/ui.h"
#include "player/app/registration.h"
#include "test_support.h"

namespace halvio {
namespace {

TEST(StartupValues, RegistryFailuresShowTheirMessagesAndStartUpGoesOn) {
    struct Row {
        const char* what;
        std::function<void(Registry&)> setUp;
        QStringList messages;
        QString programFolder;
    };
    const Row rows[] = {
        {"nothing registered", [](Registry&) {}, {"Version Open regist error", "Open regist error"}, ""},
        {"open command key without a value",
         [](Registry& r) {
             r.CreateKey(kRegVersionKey);
             r.CreateKey(kRegOpenCommandKey);
         },
         {"Regist QueryValue error"},
         ""},
        {"registered",
         [](Registry& r) {
             r.CreateKey(kRegVersionKey);
             r.CreateKey(kRegOpenCommandKey);
             r.SetString(kRegOpenCommandKey, "/opt/halvio//HalvioPlayer %1");
         },
         {},
         "/opt/halvio/"},
        {"quoted program path keeps its quote",
         [](Registry& r) {
             r.CreateKey(kRegVersionKey);
             r.CreateKey(kRegOpenCommandKey);
             r.SetString(kRegOpenCommandKey, "\"/opt/my player/HalvioPlayer\" \"%1\"");
         },
         {},
         "\"/opt/my player/"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        QTemporaryDir dir;
        Registry registry(dir.filePath("registry.ini"));
        r.setUp(registry);
        UiScript ui;
        const StartupValues v = StartupValues::Load(registry);
        EXPECT_EQ(ui.messageTexts(), r.messages);
        EXPECT_EQ(v.programFolder, r.programFolder);
        std::uint32_t version = 0;
        const bool written = registry.QueryDword(kRegVersionKey, &version) == RegistryStatus::Ok;
        EXPECT_EQ(written, !r.messages.contains("Version Open regist error"));
        if (written) {
            EXPECT_EQ(version, 19u);
        }
    }
}

TEST(StartupValues, WhatThePlayerWritesGoesToTheDataFolder) {
    QTemporaryDir dir;
    Registry registry(dir.filePath("registry.ini"));
    QString error;
    ASSERT_TRUE(RegisterFileType(registry, "/usr/lib/halvio/HalvioPlayer", &error)) << error.toStdString();
    QString command;
    ASSERT_EQ(registry.QueryString(kRegOpenCommandKey, &command), RegistryStatus::Ok);
    EXPECT_EQ(command, "/usr/lib/halvio/HalvioPlayer %1");

    UiScript ui;
    const StartupValues v = StartupValues::Load(registry);
    EXPECT_TRUE(ui.messageTexts().isEmpty());
    EXPECT_EQ(v.programFolder, "/usr/lib/halvio/");
    ASSERT_FALSE(UserDataFolder().isEmpty());
    EXPECT_EQ(v.unpackFolder, UserDataFolder() + "/Lecture");
    EXPECT_EQ(v.handoverFilePath, UserDataFolder() + "/param.dat");
    EXPECT_EQ(v.openDialogFolder, QDir::currentPath());
    EXPECT_EQ(v.updatePort, 80);
    EXPECT_EQ(v.servletPath, "qlv/servlet/Qlv");
}

TEST(StartupValues, TheProgramFolderSettingNeedsNoRegistration) {
    Settings saved = Settings::Load();
    Settings s = saved;
    s.programFolder = "/srv/halvio";
    ASSERT_TRUE(s.Save());
    QTemporaryDir dir;
    Registry registry(dir.filePath("registry.ini"));
    registry.CreateKey(kRegVersionKey);
    UiScript ui;
    EXPECT_EQ(StartupValues::Load(registry).programFolder, "/srv/halvio/");
    EXPECT_TRUE(ui.messageTexts().isEmpty());
    ASSERT_TRUE(saved.Save());
}

}  // namespace
}  // namespace halvio
