/*
 * Checks where assets are looked up: without FOLVANE_ASSETS_DIR the stylesheet must be a real
 * file, and with it that directory is used exactly as given.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "assets.h"

namespace {

class AssetsTest : public ::testing::Test {
protected:
    // Runs after each test, even a failed one, so an override doesn't reach the next test.
    void TearDown() override { unsetenv("FOLVANE_ASSETS_DIR"); }
};

TEST_F(AssetsTest, DevelopmentBuildFindsTheSourceTreeStylesheet) {
    unsetenv("FOLVANE_ASSETS_DIR");
    EXPECT_TRUE(std::filesystem::is_regular_file(folvane::assets::asset_path("style.css")))
        << folvane::assets::assets_dir();
}

TEST_F(AssetsTest, EnvironmentOverrideWins) {
    const auto dir = std::filesystem::temp_directory_path();
    setenv("FOLVANE_ASSETS_DIR", dir.c_str(), 1);
    EXPECT_EQ(folvane::assets::assets_dir(), dir);
    EXPECT_EQ(folvane::assets::asset_path("style.css"), dir / "style.css");
}

TEST_F(AssetsTest, ExecutablePathIsThisTestBinary) {
    EXPECT_EQ(folvane::assets::executable_path().filename(), "test_assets");
}

}  // namespace
