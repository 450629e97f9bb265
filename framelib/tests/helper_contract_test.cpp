// The helpers' temporary names: the programs recognise exactly what the
// helpers make, and nothing else.
#include "helper_contract.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(HelperContract, TemporaryNamesAreMadeAndRecognisedAlike) {
    char temp[64];
    // The bytes span 0 to 255, so helper_temp_fill must turn even extreme values into six
    // characters that is_helper_temp_name still accepts.
    const unsigned char bytes[HELPER_TEMP_SUFFIX_LENGTH] = {0, 61, 62, 200, 9, 255};
    // The 4 is the length of the directory part "dir/"; the dot is inserted after it, before the
    // file name.
    ASSERT_EQ(helper_temp_pattern("dir/im00001.tif", 4, temp, sizeof temp), 0);
    EXPECT_STREQ(temp, "dir/.im00001.tif.XXXXXX");
    helper_temp_fill(temp, bytes);
    // temp + 4 skips "dir/", because only the entry name within the directory is matched.
    EXPECT_TRUE(is_helper_temp_name(temp + 4, "im00001.tif")) << temp;
    EXPECT_FALSE(is_helper_temp_name(temp + 4, "im00002.tif"));

    struct Case {
        const char* entry;
        bool matches;
    } cases[] = {
        {".im00001.tif.Ab12Cd", true},   {".im00001.tif.Ab12C", false}, {".im00001.tif.Ab12Cde", false},
        {".im00001.tifXAb12Cd", false},  {"im00001.tif", false},        {".im00001.tif.Ab 2Cd", false},
        {"..im00001.tif.Ab12Cd", false},
    };
    // A match needs the leading dot, the exact name, a dot and then exactly six characters; a
    // space, five or seven characters, a missing dot or a second leading dot fails.
    for (const Case& c : cases) EXPECT_EQ(is_helper_temp_name(c.entry, "im00001.tif"), c.matches) << c.entry;

    char small[16];
    // ".im00001.tif.XXXXXX" needs 20 bytes with its terminator, more than the 16 given.
    EXPECT_EQ(helper_temp_pattern("im00001.tif", 0, small, sizeof small), -1) << "does not fit";
}

TEST(HelperContract, CommandLinesNameTheirHelper) {
    char line[64];
    std::snprintf(line, sizeof line, DECODE_COMMAND_FORMAT, "im00000.raw", "im00000");
    const char* arguments = nullptr;
    EXPECT_STREQ(helper_of_command(line, &arguments), DECODER_NAME);
    EXPECT_STREQ(arguments, "-1 -o im00000.raw im00000.gif");
    std::snprintf(line, sizeof line, DELETE_COMMAND_FORMAT, "_tmp.ppm");
    EXPECT_STREQ(helper_of_command(line, &arguments), DELETER_NAME);
    EXPECT_STREQ(arguments, "_tmp.ppm");
    EXPECT_EQ(helper_of_command("delete x", nullptr), nullptr);
    // The helper name must be the whole first word; another word, or a longer one sharing the
    // prefix, gives null.
    EXPECT_EQ(helper_of_command("gif2rgbx -1", nullptr), nullptr);
}

}  // namespace
