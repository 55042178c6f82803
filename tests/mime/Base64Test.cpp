/*
 * Tests the Base64 coder in its two uses: one-line values through encodeBase64Line, and
 * attachments written as 57-byte chunks that each become one CRLF-ended line of 76 characters.
 * randomBytes gives input that repeats for each seed, encodeAsAttachment reproduces the chunked
 * writing, and splitCrLf cuts the result back into lines. Parameterized cases check the RFC
 * vectors, the line count and padding for file sizes around the chunk boundary, and that feeding
 * through buffers that are not a multiple of three carries the open group. Python's strict
 * decoders then read the output back.
 */
#include "mime/Base64.h"
#include "PythonRunner.h"

#include <gtest/gtest.h>

#include <random>

using namespace serienmail::mime;

namespace {

// A fixed seed makes std::mt19937 yield the same bytes on every run; each byte keeps the low 8
// bits of a 32-bit draw.
std::string randomBytes(std::size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(count, '\0');
    for (auto& byte : bytes) {
        byte = static_cast<char>(random());
    }
    return bytes;
}

// Codes a file's bytes as the attachment writer does: 57-byte chunks, each finished.
std::string encodeAsAttachment(const std::string& bytes) {
    // The coder is looked up by transfer encoding alone, with an empty content type, as the
    // registry tests also show.
    const auto coder = CoderRegistry::standard().find("", "base64").create();
    coder->setAddLineBreaks(true);
    std::string out;
    // The last chunk may be shorter, because substr clips at the end of the input; for example 58
    // bytes give chunks of 57 and 1.
    for (std::size_t at = 0; at < bytes.size(); at += kBase64BytesPerLine) {
        coder->feed(std::string_view(bytes).substr(at, kBase64BytesPerLine));
        // Finishing after each chunk flushes it with its padding and a line break. A full chunk of
        // 57 bytes is 19 whole groups, so only the last, short chunk can end in '='.
        coder->finishTo(out);
    }
    return out;
}

// Returns the lines without their CR LF. Empty text gives no lines and passes the end check,
// because start 0 equals size 0.
std::vector<std::string> splitCrLf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (auto end = text.find("\r\n"); end != std::string::npos; end = text.find("\r\n", start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    // Text after the last CR LF would never be pushed, so it is reported here instead of being
    // lost silently.
    EXPECT_EQ(start, text.size()) << "output does not end in CR LF";
    return lines;
}

struct Vector {
    const char* input;
    const char* expected;
};

class Base64LineTest : public testing::TestWithParam<Vector> {};

TEST_P(Base64LineTest, EncodesKnownVector) {
    EXPECT_EQ(encodeBase64Line(GetParam().input), GetParam().expected);
}

// RFC 4648 section 10, and the values an AUTH LOGIN carries.
INSTANTIATE_TEST_SUITE_P(Vectors, Base64LineTest,
                         testing::Values(Vector{"", ""}, Vector{"f", "Zg=="}, Vector{"fo", "Zm8="},
                                         Vector{"foo", "Zm9v"}, Vector{"foob", "Zm9vYg=="},
                                         Vector{"fooba", "Zm9vYmE="}, Vector{"foobar", "Zm9vYmFy"},
                                         Vector{"abc", "YWJj"}, Vector{"ab", "YWI="},
                                         Vector{"a", "YQ=="}, Vector{"\xFF\xFF\xFE", "///+"},
                                         Vector{"\xFB\xEF", "++8="},
                                         Vector{"user@example.org", "dXNlckBleGFtcGxlLm9yZw=="}));

TEST(Base64Line, LongInputStaysOnOneLine) {
    const std::string encoded = encodeBase64Line(std::string(300, 'x'));
    // 300 bytes are 100 groups of three, which give 400 characters, and the one-line coder adds no
    // line breaks however long the line gets.
    EXPECT_EQ(encoded.size(), 400u);
    EXPECT_EQ(encoded.find_first_of("\r\n"), std::string::npos);
}

struct ChunkCase {
    std::size_t fileSize;
    std::size_t fullLines;
    // fullLines counts the 76-character lines that come from whole 57-byte chunks.
    std::string lastLineEnd; // padding of the last line; empty: no padded last line
};

class Base64AttachmentTest : public testing::TestWithParam<ChunkCase> {};

TEST_P(Base64AttachmentTest, EveryChunkIsOneLineOf76AndOnlyTheLastIsPadded) {
    const auto& c = GetParam();
    const auto lines = splitCrLf(encodeAsAttachment(randomBytes(c.fileSize, 7)));
    // The expected count is the full lines plus one when a short last chunk remains.
    ASSERT_EQ(lines.size(), c.fullLines + (c.lastLineEnd.empty() ? 0 : 1));
    for (std::size_t i = 0; i < c.fullLines; ++i) {
        EXPECT_EQ(lines[i].size(), kBase64LineLength) << "line " << i;
        EXPECT_EQ(lines[i].find('='), std::string::npos) << "line " << i;
    }
    if (!c.lastLineEnd.empty()) {
        const std::string& last = lines.back();
        // The last line holds the bytes left over. For 1000 bytes that is 1000 - 17 * 57 = 31,
        // which gives (31 + 2) / 3 * 4 = 44 characters; 31 mod 3 = 1, so it ends in "==".
        const std::size_t restBytes = c.fileSize - c.fullLines * kBase64BytesPerLine;
        EXPECT_EQ(last.size(), (restBytes + 2) / 3 * 4);
        EXPECT_EQ(last.substr(last.size() - c.lastLineEnd.size()), c.lastLineEnd);
    }
}

// The sizes sit around the boundaries: 56 bytes leave a remainder of 2 and end in "=", 57 fill
// exactly one unpadded line, 58 add a one-byte line ending in "==", and 114 fill two lines.
INSTANTIATE_TEST_SUITE_P(Chunks, Base64AttachmentTest,
                         testing::Values(ChunkCase{0, 0, ""}, ChunkCase{1, 0, "=="},
                                         ChunkCase{2, 0, "="}, ChunkCase{56, 0, "="},
                                         ChunkCase{57, 1, ""}, ChunkCase{58, 1, "=="},
                                         ChunkCase{59, 1, "="}, ChunkCase{114, 2, ""},
                                         ChunkCase{1000, 17, "=="}));

// 57 bytes of 'a' are 19 groups of "aaa", each giving "YWFh", for 76 characters; the 58th 'a'
// alone gives "YQ==".
TEST(Base64Attachment, FiftyEightBytesGiveALineOf76AndOneOf4) {
    std::string firstLine;
    for (int group = 0; group < 19; ++group) {
        firstLine += "YWFh";
    }
    EXPECT_EQ(encodeAsAttachment(std::string(58, 'a')), firstLine + "\r\nYQ==\r\n");
}

// Feeding more than a buffer at once: each full buffer is coded up to its last whole
// group and the rest carried, so the output equals the Base64 of the whole input.
struct FeedCase {
    std::size_t inputSize;
    std::size_t bufferSize;
    // pieceSize is how many bytes each feed call passes, so it can be larger or smaller than the
    // buffer.
    std::size_t pieceSize;
};

class Base64FeedTest : public testing::TestWithParam<FeedCase> {};

TEST_P(Base64FeedTest, BuffersThatAreNoMultipleOfThreeCarryTheOpenGroup) {
    const auto& c = GetParam();
    const std::string bytes = randomBytes(c.inputSize, 11);
    Base64Encoder coder;
    coder.setBufferSize(c.bufferSize);
    for (std::size_t at = 0; at < bytes.size(); at += c.pieceSize) {
        coder.feed(std::string_view(bytes).substr(at, c.pieceSize));
        // After every feed, fewer bytes than the buffer size remain: a full buffer is always coded
        // before feed returns.
        EXPECT_LT(coder.bufferedCount(), c.bufferSize);
    }
    std::string expected;
    // Each 3-byte group is coded alone and the results joined. Base64 groups do not depend on one
    // another, so this equals the coding of the whole input, with padding only in the last short
    // group.
    for (std::size_t at = 0; at < bytes.size(); at += 3) {
        expected += encodeBase64Line(bytes.substr(at, 3));
    }
    EXPECT_EQ(coder.finish(), expected);
}

// The cases cover several whole buffers, one byte over a buffer, filling a buffer one byte at a
// time, pieces larger than the buffer, and buffer sizes of 4, 5 and 100, which are not multiples
// of three.
INSTANTIATE_TEST_SUITE_P(
    Buffers, Base64FeedTest,
    testing::Values(FeedCase{3 * kCoderDefaultBufferSize + 5, kCoderDefaultBufferSize, 100000},
                    FeedCase{kCoderDefaultBufferSize + 1, kCoderDefaultBufferSize, 100000},
                    FeedCase{kCoderDefaultBufferSize, kCoderDefaultBufferSize, 1},
                    FeedCase{20000, kCoderDefaultBufferSize, 4097}, FeedCase{1001, 4, 7},
                    FeedCase{1000, 5, 1}, FeedCase{999, 100, 333}));

TEST(Base64Feed, FullBufferCodesUpToTheLastWholeGroup) {
    Base64Encoder coder;
    coder.feed(std::string(kCoderDefaultBufferSize + 1, 'a'));
    // 4096 = 3 * 1365 + 1: one byte carried over, one byte fed after it.
    EXPECT_EQ(coder.bufferedCount(), 2u);
}

// Python's decoder, strict about padding and alphabet, reads back every line.
TEST(Base64Attachment, PythonDecodesEveryLineBackToTheFile) {
    // The sizes are 0, 1, 57, 58, 4096 and 70001, and each size is also its own seed. The script
    // asserts that the output is empty or ends in CR LF, that every line but the last has 76
    // characters, and then decodes each line with strict_mode.
    for (std::size_t size : {0u, 1u, 57u, 58u, 4096u, 70001u}) {
        const std::string bytes = randomBytes(size, static_cast<unsigned>(size));
        const auto result = runPythonCode(
            "import binascii, sys\n"
            "data = sys.stdin.buffer.read()\n"
            "assert data == b'' or data.endswith(b'\\r\\n')\n"
            "lines = data.split(b'\\r\\n')[:-1]\n"
            "assert all(len(l) == 76 for l in lines[:-1])\n"
            "sys.stdout.buffer.write(b''.join(binascii.a2b_base64(l, strict_mode=True)"
            " for l in lines))\n",
            encodeAsAttachment(bytes));
        // A failed Python assert ends the script with a non-zero code, and its traceback in err is
        // shown.
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out, bytes) << "size " << size;
    }
}

TEST(Base64Line, PythonDecodesTheLine) {
    const std::string bytes = randomBytes(1000, 3);
    // validate=True rejects any character outside the alphabet, so a line break anywhere in the
    // 1000-byte line would make the decode fail.
    const auto result = runPythonCode(
        "import base64, sys\n"
        "sys.stdout.buffer.write(base64.b64decode(sys.stdin.buffer.read(), validate=True))",
        encodeBase64Line(bytes));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, bytes);
}

} // namespace
