// The main window's automatic web sign-in command (from the notification-area menu, the launcher and
// the accounts page's "Sign In" button): it hands a copy of the account to the sign-in worker of
// shell/signin/automation.cpp, which opens the sign-in page and types into it.
#include <unistd.h>

#include <memory>

#include "core/passwords/common.h"
#include "core/app/global.h"
#include "shell/signin/automation.h"
#include "shell/mainframe.h"
#include "shell/mainframe_internal.h"
#include "shell/thread.h"
#include "web/web.h"
#include "core/records/accountsettings.h"

using MainFrameInternal::SignInStopBound;

void MainFrame::OnTaskBarDynamicMenuItem(wxCommandEvent& event)
{
    // One sign-in at a time: a command while one has not finished typing is ignored.
    wxMutex* lock = Global::AutoSigninSync;
    if (lock == nullptr || AutomaticSignIn::Busy() || lock->TryLock() != wxMUTEX_NO_ERROR)
        return;
    struct Unlock {
        wxMutex* lock;
        ~Unlock()
        {
            if (lock != nullptr)
                lock->Unlock();
        }
    } unlock{lock};

    if (Global::CloudUpdateInProgress)
        return;
    if (!Global::IsSignedIn()) {
        SignIn();
        if (!Global::IsSignedIn())
            return;
    }
    ReleaseBrowserThread();

    ItemDescriptorList* rows = pageAccounts != nullptr ? pageAccounts->GetRecords() : nullptr;
    const int position = event.GetInt();
    ItemDescriptor* row = rows != nullptr && position >= 0 ? rows->Item(static_cast<size_t>(position)) : nullptr;
    if (row == nullptr || row->object == nullptr)
        return;
    auto* account = static_cast<Account*>(row->object);
    pageAccounts->LoadObject(account);
    if (account->unreadable) {
        // Its fields are empty stand-ins: nothing is typed, and no password is made of them.
        account->ShredData();
        Message(RecordPage::UnreadableText, wxT("Warning"), wxOK | wxICON_WARNING, this);
        return;
    }
    auto request = std::make_unique<SignInRequest>();
    Account::Copy(account, &request->account);
    account->ShredData();  // the page keeps its records shredded

    // Without a sign-in page only the site's icons are fetched, by the worker: a slow site must not
    // hold the window.
    request->iconsOnly = request->account.loginUrl.empty();
    if (!request->iconsOnly) {
        // The worker gets the password, not the database: the database may be swapped by a save, or
        // released, while the worker waits for the browser.
        bool typesPassword = false;
        for (const AutomaticSignIn::Step& step :
             AutomaticSignIn::Steps(AccountSettings::ReadSignInSequence(request->account.signInSequence)))
            typesPassword = typesPassword || step.stroke == AutomaticSignIn::Stroke::TypePassword;
        if (request->account.automaticSignIn != wxT("0") && typesPassword)
            CryptoHelper::ReplaceString(request->password, Common::AccountPassword(request->account));
        request->ownPid = static_cast<long>(getpid());
    }

    unlock.lock->Unlock();
    unlock.lock = nullptr;
    void* job = AutomaticSignIn::Prepare(std::move(request));
    if (!Thread::Start(&MainFrame::NavigateToAccount, job, nullptr))
        AutomaticSignIn::Abandon(job);
}

void MainFrame::NavigateToAccount(void* job)
{
    AutomaticSignIn::Work(job);
}

void MainFrame::ReleaseBrowserThread()
{
    AutomaticSignIn::Stop(SignInStopBound);
}
