/*
 * Tests the coder registry and the pass-through Coder base class. The registry maps a content type
 * and a transfer encoding to an entry whose create() builds a new coder; the cases show
 * case-insensitive matching, the fallback to the pass-through entry, and an error when no fallback
 * exists. The remaining tests pin the base class's buffering: every full buffer goes out as one
 * block, a CR LF follows each block when line breaks are on, finishTo appends, reset restores the
 * defaults, and a buffer size below the minimum is raised.
 */
#include "mime/Base64.h"
#include "mime/MessageError.h"
#include "mime/QuotedPrintable.h"

#include <gtest/gtest.h>

#include <typeindex>

using namespace serienmail::mime;

namespace {

// expected holds the type the created coder must have.
struct FindCase {
    const char* contentType;
    const char* transferEncoding;
    std::type_index expected;
};

class FindCoderTest : public testing::TestWithParam<FindCase> {};

TEST_P(FindCoderTest, FindsCoderOrFallsBackToPassThrough) {
    const auto& c = GetParam();
    const auto coder = CoderRegistry::standard().find(c.contentType, c.transferEncoding).create();
    ASSERT_NE(coder, nullptr);
    // The comparison is on the created object's own type, so the pass-through Coder is told apart
    // from its derived coders.
    EXPECT_EQ(std::type_index(typeid(*coder)), c.expected);
}

const std::type_index kPassThrough = typeid(Coder);
const std::type_index kBase64 = typeid(Base64Encoder);
const std::type_index kQuotedPrintable = typeid(QuotedPrintableEncoder);

// Matching ignores case in both fields. 7bit, 8bit, empty and unknown encodings all give the
// pass-through coder, and a content type alone never selects Base64.
INSTANTIATE_TEST_SUITE_P(
    Registry, FindCoderTest,
    testing::Values(FindCase{"text/plain", "Quoted-Printable", kQuotedPrintable},
                    FindCase{"text/plain", "quoted-printable", kQuotedPrintable},
                    FindCase{"text/plain", "7bit", kPassThrough},
                    FindCase{"text/plain", "8bit", kPassThrough},
                    FindCase{"text/plain", "", kPassThrough}, FindCase{"", "base64", kBase64},
                    FindCase{"", "BASE64", kBase64},
                    FindCase{"application/octet-stream", "base64", kBase64},
                    FindCase{"image/png", "Base64", kBase64},
                    FindCase{"application/octet-stream", "", kPassThrough},
                    FindCase{"APPLICATION/OCTET-STREAM", "", kPassThrough},
                    FindCase{"", "", kPassThrough}, FindCase{"", "x-unknown", kPassThrough}));

// A coder of our own, to show the look-up steps that the standard entries cannot.
class DemoCoder : public Coder {};

// The first argument of add is the transfer encoding and the second the content type, as the find
// results below show.
TEST(CoderRegistry, ContentTypeAloneFindsItsEntryBeforeTheFallback) {
    CoderRegistry registry;
    registry.add<Coder>("", "application/octet-stream");
    registry.add<DemoCoder>("x-demo", "text/x-demo");

    // With no encoding given, the content type is matched without regard to case.
    EXPECT_EQ(registry.find("Text/X-Demo", "").transferEncoding, "x-demo");
    // A matching encoding wins even when the content type does not match its entry.
    EXPECT_EQ(registry.find("text/plain", "X-DEMO").transferEncoding, "x-demo");
    // When nothing matches, find falls back to the entry registered with an empty encoding.
    EXPECT_EQ(registry.find("text/plain", "").contentType, "application/octet-stream");
}

// This registry has no entry with an empty encoding, so an unknown encoding throws
// UnknownCoderError. Its German message names the encoding in quotes.
TEST(CoderRegistry, WithoutPassThroughAnUnknownEncodingFails) {
    CoderRegistry registry;
    registry.add<DemoCoder>("x-demo", "text/x-demo");
    try {
        registry.find("text/plain", "x-other");
        // Reached only if find returned instead of throwing.
        ADD_FAILURE() << "no exception";
    } catch (const UnknownCoderError& e) {
        EXPECT_STREQ(e.what(), "Kein Codierer für \"x-other\" registriert.");
    }
}

// Bytes fed to the first coder must not appear in the second, so each create() builds a separate
// object; "ab" codes to "YWI=".
TEST(CoderRegistry, EachCreateGivesAFreshCoder) {
    const auto& entry = CoderRegistry::standard().find("", "base64");
    const auto first = entry.create();
    const auto second = entry.create();
    first->feed("ab");
    EXPECT_EQ(second->finish(), "");
    EXPECT_EQ(first->finish(), "YWI=");
}

struct PassThroughCase {
    const char* name;
    std::string input;
    bool addLineBreaks;
    std::size_t bufferSize;
    std::string expected;
};

class PassThroughTest : public testing::TestWithParam<PassThroughCase> {};

TEST_P(PassThroughTest, PutsBytesOutUnchanged) {
    const auto& c = GetParam();
    Coder coder;
    coder.setBufferSize(c.bufferSize);
    coder.setAddLineBreaks(c.addLineBreaks);
    coder.feed(c.input);
    EXPECT_EQ(coder.finish(), c.expected);
}

// The labels double as test names. "EightBitAndNul" builds its input with an explicit length so
// the NUL is kept. With a buffer of 4, the 10 bytes of "BlocksOfTheBufferSize" go out as blocks of
// 4, 4 and 2, each followed by CR LF.
INSTANTIATE_TEST_SUITE_P(
    Framework, PassThroughTest,
    testing::Values(
        PassThroughCase{"Text", "abc", false, kCoderDefaultBufferSize, "abc"},
        PassThroughCase{"Nothing", "", false, kCoderDefaultBufferSize, ""},
        PassThroughCase{"NothingGetsNoLineBreak", "", true, kCoderDefaultBufferSize, ""},
        PassThroughCase{"LineBreakAfterBlock", "abc", true, kCoderDefaultBufferSize, "abc\r\n"},
        PassThroughCase{"EightBitAndNul", std::string("\xFC\0\xFF", 3), false,
                        kCoderDefaultBufferSize, std::string("\xFC\0\xFF", 3)},
        // Every full buffer is one block of its own.
        PassThroughCase{"BlocksOfTheBufferSize", "abcdefghij", true, 4, "abcd\r\nefgh\r\nij\r\n"},
        PassThroughCase{"ExactlyFullBuffer", "abcd", true, 4, "abcd\r\n"}),
    [](const auto& info) { return info.param.name; });

// Line breaks are off by default, so the two finishes append "one" and "two" with nothing between
// them.
TEST(CoderFramework, FinishToAppendsToWhatIsThere) {
    Coder coder;
    std::string out = "before|";
    coder.feed("one");
    coder.finishTo(out);
    coder.feed("two");
    coder.finishTo(out);
    EXPECT_EQ(out, "before|onetwo");
}

// With a buffer of 4, the first block of "abcdef" goes out during feed, yet finish still returns
// all six bytes. Afterwards nothing remains, so a second finish gives an empty string.
TEST(CoderFramework, OutputOnlyHoldsWhatCameSinceTheLastFinish) {
    Coder coder;
    coder.setBufferSize(4);
    coder.feed("abcdef");
    EXPECT_EQ(coder.finish(), "abcdef");
    EXPECT_EQ(coder.finish(), "");
    EXPECT_EQ(coder.bufferedCount(), 0u);
}

// reset also drops the bytes fed before it, so finish has nothing left to return.
TEST(CoderFramework, ResetRestoresBufferSizeAndDropsOutput) {
    Coder coder;
    coder.setBufferSize(4);
    coder.feed("abcdef");
    coder.reset();
    EXPECT_EQ(coder.bufferSize(), kCoderDefaultBufferSize);
    EXPECT_EQ(coder.bufferedCount(), 0u);
    EXPECT_EQ(coder.finish(), "");
}

// A buffer size of 0 is raised to kCoderMinBufferSize.
TEST(CoderFramework, TooSmallBufferIsRaisedToTheMinimum) {
    Coder coder;
    coder.setBufferSize(0);
    EXPECT_EQ(coder.bufferSize(), kCoderMinBufferSize);
}

} // namespace
