// The messages of opening the database (shell/opendatabase.cpp).
#include <gtest/gtest.h>

#include "shell/mainframe.h"

namespace {

// Each case pairs a result code with the start of the message MainFrame::LoadResultMessage is
// expected to give for it.
TEST(LoadResultMessage, NamesTheReasonOfEachResult)
{
    // Only a prefix is checked, so text after it may change without failing; 42, a code with no
    // case of its own, must still open with the file's name.
    const struct {
        int result;
        const char* start;
    } cases[] = {
        {2, "Cannot fully load the database '/d/b.edb'. Please verify you have 'read' permission for the "
            "file/folder \n'/d'"},
        {3, "Database '/d/b.edb' loaded, but the application cannot close the file."},
        {101, "Cannot load the database '/d/b.edb'. File does not have minimal length"},
        {102, "Cannot load the database '/d/b.edb'. List of credentials does not"},
        {103, "Cannot load the database '/d/b.edb'. List of encryption keys does not"},
        {104, "Cannot load the database '/d/b.edb'. List of online accounts does not"},
        {105, "Cannot load the database '/d/b.edb'. List of financial resources does not"},
        {106, "Cannot load the database '/d/b.edb'. List of contacts does not"},
        {107, "Cannot load the database '/d/b.edb'. List of products does not"},
        {1, "Cannot open the database '/d/b.edb'. Please verify you have 'read' permission for the file/folder "
            "\n'/d'."},
        {42, "Cannot open the database '/d/b.edb'."},
    };
    for (const auto& c : cases) {
        // The folder is passed apart from the path; the permission messages for codes 1 and 2 name
        // it on a line of its own.
        const wxString message = MainFrame::LoadResultMessage(c.result, "/d/b.edb", "/d");
        // A failure prints the code and the whole message.
        EXPECT_TRUE(message.StartsWith(c.start)) << c.result << ": " << message;
    }
}

}  // namespace
