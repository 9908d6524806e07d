#include "platform/settings.h"

#include <gtest/gtest.h>

#include <QFile>

namespace halvio {
namespace {

TEST(Settings, DefaultsWithoutAFileAndValuesAfterSaving) {
    QFile::remove(Settings::FilePath());
    Settings s = Settings::Load();
    EXPECT_TRUE(s.updateHost.isEmpty());  // no update check unless configured
    EXPECT_EQ(s.updatePort, 80);
    EXPECT_EQ(s.servletPath, "qlv/servlet/Qlv");
    EXPECT_EQ(s.productCode, "HV");
    EXPECT_EQ(s.installerName, "qvp_update");

    s.updateHost = "127.0.0.1";
    s.updatePort = 8089;
    s.dataFolder = "/tmp/데이터";
    ASSERT_TRUE(s.Save());
    const Settings t = Settings::Load();
    EXPECT_EQ(t.updateHost, "127.0.0.1");
    EXPECT_EQ(t.updatePort, 8089);
    EXPECT_EQ(t.dataFolder, "/tmp/데이터");
    QFile::remove(Settings::FilePath());
}

}  // namespace
}  // namespace halvio
