#include <gtest/gtest.h>

#include <wx/menu.h>

#include <memory>

#include "core/bytearray.h"
#include "core/database.h"
#include "core/global.h"
#include "shell/taskbaricon.h"

namespace {

// Every label of a menu and its sub-menus, one after another.
wxString AllLabels(wxMenu* menu)
{
    wxString labels;
    for (wxMenuItem* item : menu->GetMenuItems()) {
        labels += item->GetItemLabelText() + "\n";
        if (item->GetSubMenu() != nullptr)
            labels += AllLabels(item->GetSubMenu());
    }
    return labels;
}

// The notification-area menu names the accounts only while a user is signed in.
TEST(TaskBarIconMenu, NamesNoAccountWhileNobodyIsSignedIn)
{
    Global::CreateFontsAndColours();
    Global::LoadBuiltInImages();
    std::unique_ptr<ByteArray> random(Global::GenerateRandomByteArray(512));
    std::unique_ptr<ByteArray> key(Database::GenerateRandomEncryptionKey(random.get()));
    Global::DatabaseInstance = Database::CreateDatabase("/nonexistent/test.edb", key.get(), "alice", "pw");
    ASSERT_NE(Global::DatabaseInstance, nullptr);

    ItemDescriptorList rows;
    const char* const titles[] = {"<Hide Data>", "bank.example.org", "mail.example.org"};
    for (const char* title : titles) {
        auto* row = new ItemDescriptor();
        row->title = title;
        row->subtitle = "secret-id";
        rows.Append(row);
    }
    TaskBarIcon icon;
    icon.UpdateAccountList(&rows);

    const wxString signedIn = AllLabels(icon.GetShownMenu());
    EXPECT_TRUE(signedIn.Contains("bank.example.org")) << signedIn;
    EXPECT_TRUE(signedIn.Contains("mail.example.org")) << signedIn;

    Global::DatabaseInstance->SignOut();
    const wxString signedOut = AllLabels(icon.GetShownMenu());
    EXPECT_FALSE(signedOut.Contains("example.org")) << signedOut;
    EXPECT_FALSE(signedOut.Contains("secret-id")) << signedOut;
    EXPECT_TRUE(signedOut.Contains("Open " + Global::AppTitle)) << signedOut;

    for (ItemDescriptor* row : rows)
        delete row;
    delete Global::DatabaseInstance;
    Global::DatabaseInstance = nullptr;
}

}  // namespace
