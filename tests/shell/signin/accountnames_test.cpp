// The accounts that the notification-area menu and the touch launcher offer to sign into: once the
// user signed out, none of their names and sign-in ids stays readable in memory the program freed.
#include <gtest/gtest.h>

#include <wx/app.h>

#include "controls/itemdescriptor.h"
#include "core/crypto/bytearray.h"
#include "shell/launcher/touchscreen.h"
#include "shell/taskbaricon.h"
#include "tests/support/heap_scan.h"

namespace {

TEST(AccountNamesAfterSignOut, TheMenusAndTheLaunchersCopiesAreWiped)
{
    if (!HeapScan::Available())
        GTEST_SKIP() << "the sanitizers' allocator keeps freed blocks on purpose";
    const HeapScan::Secret name;  // the account's provider, the row's title
    const HeapScan::Secret id;    // its sign-in id, the row's subtitle
    std::vector<std::string> hits;
    {
        HeapScan::KeptFreedBlocks kept;
        {
            ItemDescriptor header, row;
            row.title = name.wide;  // assigned in place: a temporary would be freed unwiped
            row.subtitle = id.wide;
            row.subtitlePrefix = wxT(" (");
            row.subtitleSuffix = wxT(")");
            ItemDescriptorList list;
            list.Append(&header);
            list.Append(&row);
            ItemDescriptorList signedOut;
            signedOut.Append(&header);

            auto* icon = new TaskBarIcon();
            auto* launcher = new TouchScreenFrame(wxT("Touch Screen"), wxPoint(0, 0), wxSize(600, 440));
            launcher->OnInit();
            // Signed in: both take the rows; then the sign-out empties them.
            icon->UpdateAccountList(&list);
            launcher->UpdateAccountList(&list);
            icon->UpdateAccountList(&signedOut);
            launcher->UpdateAccountList(&signedOut);
            launcher->Destroy();
            delete icon;
            wxTheApp->ProcessIdle();
            CryptoHelper::ShredString(row.title);
            CryptoHelper::ShredString(row.subtitle);
        }
        for (const HeapScan::Secret* secret : {&name, &id})
            for (const std::string& hit : HeapScan::Find(*secret))
                hits.push_back((secret == &name ? "name: " : "id: ") + hit);
    }
    EXPECT_TRUE(hits.empty()) << hits.size() << " copies, first " << hits.front();
}

}  // namespace
