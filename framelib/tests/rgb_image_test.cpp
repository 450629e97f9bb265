/*
 * Checks the in-memory RGB frame and its files. It covers allocation with a zeroed raster of 3
 * bytes per pixel, within a byte limit. A PPM file is the fixed "P6" header followed by the
 * raster, and a raw file is the bare raster. Reading a raw file fills only the bytes that the file
 * covers. It also covers a failed file creation and pixel addressing in row order.
 */
#include "rgb_image.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace {

std::vector<uint8_t> concat(const std::string& header, const std::vector<uint8_t>& raster) {
    std::vector<uint8_t> all(header.begin(), header.end());
    all.insert(all.end(), raster.begin(), raster.end());
    return all;
}

TEST(RgbImage, AllocGivesZeroedRasterAndRefusesInvalidSizes) {
    RgbImage image{7, 5, nullptr};
    ASSERT_EQ(image_alloc(&image), 0);
    EXPECT_EQ(std::vector<uint8_t>(image.pixels, image.pixels + image_byte_count(&image)),
              std::vector<uint8_t>(7 * 5 * 3, 0));
    image_free(&image);

    struct Case {
        int width, height;
    } invalid[] = {{0, 5}, {5, 0}, {-1, 5}, {46341, 46341}, {INT32_MAX, 1}};
    for (const Case& c : invalid) {
        // pixels starts as a non-null junk value, so the test sees that a refused allocation sets
        // it to null, which then makes image_free harmless.
        RgbImage record{c.width, c.height, reinterpret_cast<uint8_t*>(1)};
        EXPECT_EQ(image_alloc(&record), -1) << c.width << " x " << c.height;
        EXPECT_EQ(record.pixels, nullptr);
        image_free(&record);  // a failed allocation frees nothing
    }
    // 715827882 x 3 = 2147483646, one under INT32_MAX; only the count is computed, nothing is
    // allocated.
    RgbImage largest{715827882, 1, nullptr};  // exactly 2147483646 bytes: allowed
    EXPECT_EQ(image_byte_count(&largest), 2147483646);
}

TEST(RgbImage, PpmHasTheFixedHeaderAndTheRaster) {
    ScratchDir dir;
    struct Case {
        int width, height;
        std::string header;
    } cases[] = {{1, 1, "P6\n1 1 255\n"}, {720, 540, "P6\n720 540 255\n"}, {2560, 1440, "P6\n2560 1440 255\n"}};
    for (const Case& c : cases) {
        std::vector<uint8_t> raster = random_bytes(static_cast<size_t>(c.width) * c.height * 3, c.width);
        TestImage image(c.width, c.height, raster);
        ASSERT_EQ(image_write_ppm((dir / "x.ppm").c_str(), &image.image), 0);
        EXPECT_EQ(read_bytes(dir / "x.ppm"), concat(c.header, raster)) << c.header;
    }
}

TEST(RgbImage, RawRoundTripAndOverwrite) {
    ScratchDir dir;
    std::string path = dir / "x.raw";
    write_bytes(path, std::vector<uint8_t>(1000, 0xAA));  // longer old content must vanish
    std::vector<uint8_t> raster = random_bytes(36, 1);
    TestImage image(4, 3, raster);
    // The write must cut the file to the 36 bytes of the raster.
    ASSERT_EQ(image_write_raw(path.c_str(), &image.image), 0);
    EXPECT_EQ(read_bytes(path), raster);

    TestImage back(4, 3);
    ASSERT_EQ(image_read_raw(path.c_str(), &back.image), 0);
    EXPECT_EQ(back.bytes, raster);
}

TEST(RgbImage, ReadKeepsWhatTheFileDoesNotCover) {
    ScratchDir dir;
    std::vector<uint8_t> before = random_bytes(12, 2);
    TestImage image(2, 2, before);  // 12 bytes

    // A missing file fails and leaves the raster as it was.
    EXPECT_EQ(image_read_raw((dir / "missing.raw").c_str(), &image.image), -1);
    EXPECT_EQ(image.bytes, before);

    write_bytes(dir / "short.raw", {1, 2, 3, 4, 5});
    // A 5-byte file succeeds and replaces only the first 5 of the 12 bytes.
    EXPECT_EQ(image_read_raw((dir / "short.raw").c_str(), &image.image), 0);
    std::vector<uint8_t> expected = before;
    for (int i = 0; i < 5; ++i) expected[i] = static_cast<uint8_t>(i + 1);
    EXPECT_EQ(image.bytes, expected);

    std::vector<uint8_t> longer = random_bytes(20, 3);
    write_bytes(dir / "long.raw", longer);
    // A 20-byte file fills all 12 bytes, and its last 8 are ignored.
    EXPECT_EQ(image_read_raw((dir / "long.raw").c_str(), &image.image), 0);
    EXPECT_EQ(image.bytes, std::vector<uint8_t>(longer.begin(), longer.begin() + 12));
}

TEST(RgbImage, WriteThatCannotCreateFails) {
    ScratchDir dir;
    TestImage image(100, 100);
    EXPECT_EQ(image_write_ppm((dir / "no/such/dir.ppm").c_str(), &image.image), -1);
    EXPECT_EQ(image_write_raw((dir / "no/such/dir.raw").c_str(), &image.image), -1);
}

TEST(RgbImage, PixelAccessTouchesExactlyThreeBytes) {
    std::vector<uint8_t> before = random_bytes(18, 4);
    TestImage image(3, 2, before);
    // The second argument is the row and the third the column: row 1, column 2 of a 3-wide image
    // starts at byte 15.
    image_put_pixel(&image.image, 1, 2, 255, 0, 128);
    std::vector<uint8_t> expected = before;
    expected[15] = 255, expected[16] = 0, expected[17] = 128;  // (1 x 3 + 2) x 3
    EXPECT_EQ(image.bytes, expected);
    uint8_t r, g, b;
    image_get_pixel(&image.image, 1, 2, &r, &g, &b);
    EXPECT_EQ(std::vector<int>({r, g, b}), std::vector<int>({255, 0, 128}));
    // The last pixel of row 0 is directly followed by the first of row 1.
    image_get_pixel(&image.image, 0, 2, &r, &g, &b);
    EXPECT_EQ(std::vector<int>({r, g, b}), std::vector<int>({before[6], before[7], before[8]}));
    image_get_pixel(&image.image, 1, 0, &r, &g, &b);
    EXPECT_EQ(std::vector<int>({r, g, b}), std::vector<int>({before[9], before[10], before[11]}));
}

}  // namespace
