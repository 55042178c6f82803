/*
 * Checks the test helpers themselves: a Python snippet run by runPythonCode reads a mail file
 * written by TempDir, and TempDir deletes its folder once it leaves scope.
 */
#include "PythonRunner.h"
#include "TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>

// The Python the tests rely on is there and sees the email package.
TEST(TestSupport, PythonParsesMailAndTempDirCleansUp) {
    std::string folder;
    {
        TempDir dir;
        folder = dir.path();
        const auto path = dir.write("a.eml", "Subject: =?UTF-8?Q?Gr=C3=BC=C3=9Fe?=\r\n\r\nx\r\n");
        auto r = runPythonCode(
            "import email,sys; from email import policy\n"
            "m=email.message_from_binary_file(open(sys.argv[1],'rb'),policy=policy.default)\n"
            "sys.stdout.buffer.write(m['Subject'].encode())",
            {}, {path});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, "Grüße");
    }
    // The path was saved inside the block, so its absence here shows that the TempDir destructor
    // removed the folder.
    EXPECT_FALSE(std::filesystem::exists(folder));
}
