/*
 * Tests the coder registry and the base pass-through coder. FindCoder picks a registry entry by
 * content type, transfer encoding and direction, ignoring case. Lookups that match nothing fall
 * back to the plain TIdCoder. CreateCoder makes a new coder each time. A coder is fed with
 * FeedInput, and FinishInput returns everything produced since the last finish behind a "0;" tag,
 * or FinishInputTo appends it without the tag. The remaining tests pin block size, line breaks,
 * ignore flags, Reset and the byte counters.
 */
#include "IdCoder.h"
#include "IdCoder3To4.h"
#include "IdCoderText.h"

#include <gtest/gtest.h>

#include <typeindex>

namespace {

struct FindCase {
    const char* contentType;
    const char* transferEncoding;
    // Compared with the dynamic type of the object CreateCoder returns.
    std::type_index expected;
};

class FindCoderTest : public testing::TestWithParam<FindCase> {};

TEST_P(FindCoderTest, FindsCoderOrFallsBackToPassThrough) {
    const auto& c = GetParam();
    const auto coder = FindCoder(c.contentType, c.transferEncoding).CreateCoder();
    ASSERT_NE(coder, nullptr);
    // typeid on the dereferenced pointer yields the derived class that was created, so a base64
    // encoder and the plain coder can be told apart.
    EXPECT_EQ(std::type_index(typeid(*coder)), c.expected);
}

const std::type_index kPassThrough = typeid(TIdCoder);
const std::type_index kBase64 = typeid(TIdBase64Encoder);
const std::type_index kQuotedPrintable = typeid(TIdQuotedPrintableEncoder);

// The transfer encoding is matched in any case, and a content type alone never selects base64.
// Empty, 7bit, 8bit and unknown encodings all fall back to pass-through.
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

// A coder of our own, to show the look-up steps that the default entries cannot.
class DemoCoder : public TIdCoder {};

TEST(CoderCollection, ContentTypeAloneFindsItsEntryBeforeTheFallback) {
    TIdCoderCollection registry;
    // Two entries in a fresh registry: a fallback with an empty encoding, and the demo entry that
    // has both an encoding and a content type.
    registry.RegisterCoder<TIdCoder>(TIdCoderDirection::Encoder, 0, "", "application/octet-stream");
    registry.RegisterCoder<DemoCoder>(TIdCoderDirection::Encoder, 8, "x-demo", "text/x-demo");

    // The content type alone finds the demo entry, ignoring case, and so does the encoding alone.
    // When neither matches, the fallback entry is returned.
    EXPECT_EQ(registry.FindCoder("Text/X-Demo", "").TransferEncoding, "x-demo");
    EXPECT_EQ(registry.FindCoder("text/plain", "X-DEMO").TransferEncoding, "x-demo");
    EXPECT_EQ(registry.FindCoder("text/plain", "").ContentType, "application/octet-stream");
    // A decoder look-up never sees encoder entries.
    EXPECT_THROW(registry.FindCoder("text/x-demo", "x-demo", TIdCoderDirection::Decoder),
                 EIdException);
}

TEST(CoderCollection, DecoderLookUpFallsBackToPassThrough) {
    // The global registry returns a decoder-direction entry for base64 whose coder is the plain
    // pass-through.
    const auto& item = FindCoder("text/plain", "base64", TIdCoderDirection::Decoder);
    EXPECT_EQ(item.Direction, TIdCoderDirection::Decoder);
    const auto coder = item.CreateCoder();
    EXPECT_EQ(std::type_index(typeid(*coder)), kPassThrough);
}

TEST(CoderCollection, EachCreateGivesAFreshCoder) {
    const auto& item = FindCoder("", "base64");
    const auto first = item.CreateCoder();
    const auto second = item.CreateCoder();
    first->FeedInput("ab");
    // The second coder was never fed, so it yields only the tag while the first keeps its own
    // data. This shows that the two coders share no state.
    EXPECT_EQ(second->FinishInput(), "0;");
    EXPECT_EQ(first->FinishInput(), "0;YWI=");
}

struct PassThroughCase {
    const char* name;
    std::string input;
    bool addCRLF;
    std::size_t bufferSize;
    std::string expected;
};

class PassThroughTest : public testing::TestWithParam<PassThroughCase> {};

TEST_P(PassThroughTest, PutsBytesOutUnchangedBehindTheTag) {
    const auto& c = GetParam();
    TIdCoder coder;
    coder.SetBufferSize(c.bufferSize);
    coder.SetAddCRLF(c.addCRLF);
    coder.FeedInput(c.input);
    EXPECT_EQ(coder.FinishInput(), c.expected);
}

// A block is at most the buffer size, and with AddCRLF each block gets CR LF after it. With buffer
// 4, "abcdefghij" becomes "abcd", "efgh" and "ij", each followed by a break. Input of exactly 4
// bytes makes one block with no extra empty one. Empty input gets no break at all.
INSTANTIATE_TEST_SUITE_P(
    Framework, PassThroughTest,
    testing::Values(
        PassThroughCase{"Text", "abc", false, kCoderDefaultBufferSize, "0;abc"},
        PassThroughCase{"Nothing", "", false, kCoderDefaultBufferSize, "0;"},
        PassThroughCase{"NothingGetsNoLineBreak", "", true, kCoderDefaultBufferSize, "0;"},
        PassThroughCase{"LineBreakAfterBlock", "abc", true, kCoderDefaultBufferSize, "0;abc\r\n"},
        PassThroughCase{"EightBitAndNul", std::string("\xFC\0\xFF", 3), false,
                        kCoderDefaultBufferSize, std::string("0;\xFC\0\xFF", 5)},
        // Every full buffer is one block of its own.
        PassThroughCase{"BlocksOfTheBufferSize", "abcdefghij", true, 4, "0;abcd\r\nefgh\r\nij\r\n"},
        PassThroughCase{"ExactlyFullBuffer", "abcd", true, 4, "0;abcd\r\n"}),
    [](const auto& info) { return info.param.name; });

// Only the text up to the first semicolon is the tag, so semicolons in the data survive.
TEST(CoderFramework, CallersDropEverythingUpToTheFirstSemicolon) {
    TIdCoder coder;
    coder.FeedInput("a;b");
    const std::string output = coder.FinishInput();
    EXPECT_EQ(output.substr(output.find(';') + 1), "a;b");
}

// The second finish appends after the first one's output instead of replacing it.
TEST(CoderFramework, FinishInputToAppendsUntaggedOutput) {
    TIdCoder coder;
    std::string out = "before|";
    coder.FeedInput("one");
    coder.FinishInputTo(out);
    coder.FeedInput("two");
    coder.FinishInputTo(out);
    EXPECT_EQ(out, "before|onetwo");
}

TEST(CoderFramework, OutputOnlyHoldsWhatCameSinceTheLastFinish) {
    TIdCoder coder;
    coder.SetBufferSize(4);
    coder.FeedInput("abcdef");
    // Without AddCRLF, blocks of the buffer size join seamlessly. The next finish holds nothing
    // new, and nothing stays buffered.
    EXPECT_EQ(coder.FinishInput(), "0;abcdef");
    EXPECT_EQ(coder.FinishInput(), "0;");
    EXPECT_EQ(coder.BufferedCount(), 0u);
}

// Setting only the notification flag keeps output. Once the coded-data flag is set as well, the
// output is dropped.
TEST(CoderFramework, OutputIsDiscardedOnlyWhenBothIgnoreFlagsAreSet) {
    TIdCoder coder;
    coder.SetIgnoreNotification(true);
    coder.FeedInput("kept");
    EXPECT_EQ(coder.FinishInput(), "0;kept");
    coder.SetIgnoreCodedData(true);
    coder.FeedInput("dropped");
    EXPECT_EQ(coder.FinishInput(), "0;");
}

// Reset undoes the smaller buffer size, empties the buffer, leaves the completion state and drops
// the pending output, so only the tag remains.
TEST(CoderFramework, ResetRestoresBufferSizeAndDropsOutput) {
    TIdCoder coder;
    coder.SetBufferSize(4);
    coder.FeedInput("abcdef");
    coder.Reset();
    EXPECT_EQ(coder.BufferSize(), kCoderDefaultBufferSize);
    EXPECT_EQ(coder.BufferedCount(), 0u);
    EXPECT_FALSE(coder.InCompletion());
    EXPECT_EQ(coder.FinishInput(), "0;");
}

TEST(CoderFramework, TooSmallBufferIsRaisedToTheMinimum) {
    TIdCoder coder;
    coder.SetBufferSize(0);
    EXPECT_EQ(coder.BufferSize(), kCoderMinBufferSize);
}

// Four bytes encode as two three-byte groups, the second one padded, which gives 8 characters. CR
// LF brings the output to 10.
TEST(CoderFramework, CountsBytesInCodedAndCharactersOut) {
    TIdBase64Encoder coder;
    coder.SetAddCRLF(true);
    coder.FeedInput("abcd");
    coder.FinishInput();
    EXPECT_EQ(coder.BytesIn(), 4u);
    EXPECT_EQ(coder.BytesCoded(), 4u);
    EXPECT_EQ(coder.CharsOut(), 10u);
}

} // namespace
