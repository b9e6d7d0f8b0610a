// The cloud worker base with a worker of the test's own, and the main window's side of cloud
// synchronisation (status view, data hand-over) with that worker as Global::CloudInstance.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <wx/app.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/records/clouddataobject.h"
#include "core/store/database.h"
#include "core/app/global.h"
#include "shell/cloud/cloudbase.h"
#include "shell/mainframe.h"
#include "tests/support/layout_checks.h"
#include "tests/support/page_database.h"
#include "tests/support/thread_count.h"
#include "tests/support/window_manager.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A worker of the test's own: its step is what the test says, and it counts the steps it ended.
class TestWorker : public CloudBase {
public:
    explicit TestWorker(std::shared_ptr<std::atomic<bool>> destroyed = nullptr) : destroyed(std::move(destroyed)) {}
    ~TestWorker() override
    {
        if (destroyed)
            *destroyed = true;
    }

    std::function<void(TestWorker&)> step;

    void ProcessCloud() override
    {
        const Clock::time_point started = Clock::now();
        if (step)
            step(*this);
        std::lock_guard<std::mutex> lock(mutex);
        ++passes;
        starts.push_back(started);
        changed.notify_all();
    }
    // Waits until count steps have ended, with a bound that only a loop that stepped no more reaches
    // (a busy machine makes a step late, never lost).
    bool WaitForPasses(int count, std::chrono::milliseconds bound = 120s)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, bound, [&] { return passes >= count; });
    }
    int Passes()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return passes;
    }
    // When step i (from 0) began.
    Clock::time_point StepStart(int i)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return starts.at(static_cast<size_t>(i));
    }
    bool Requested() const { return synchronizationRequested; }
    // Every request, counted as it comes (from any thread).
    void RequestSynchronization() override
    {
        ++requests;
        CloudBase::RequestSynchronization();
    }
    int Requests() const { return requests; }
    // The loop's next step, unrequested, comes only after that many seconds.
    void PostponeNextStep(double seconds)
    {
        stateMutex->Lock();
        secondsToNextRun = seconds;
        stateMutex->Unlock();
    }
    void SetAvailable(bool available) { cloudAvailable = available; }
    using CloudBase::LockSynchronization;
    using CloudBase::StopRequested;

private:
    std::shared_ptr<std::atomic<bool>> destroyed;
    std::mutex mutex;
    std::condition_variable changed;
    int passes = 0;
    std::vector<Clock::time_point> starts;
    std::atomic<int> requests{0};
};

// A latch a step waits on until the test opens it.
class Gate {
public:
    void Open()
    {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        changed.notify_all();
    }
    void Wait(std::chrono::milliseconds bound = 30s)
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait_for(lock, bound, [this] { return open; });
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
};


bool LockIsFree()
{
    if (Global::SynchronizationLock->TryLock() != wxMUTEX_NO_ERROR)
        return false;
    Global::SynchronizationLock->Unlock();
    return true;
}

// Waits for a condition that another thread brings about, with a bound.
bool Eventually(const std::function<bool()>& condition, std::chrono::milliseconds bound = 120s)
{
    const auto deadline = Clock::now() + bound;
    while (!condition()) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// ---- the worker base ----

TEST(CloudBase, StartedTwiceRunsOneLoopThatStepsAtOnceAndStopsWithoutKilling)
{
    const int before = ThreadCount();
    auto* worker = new TestWorker();
    worker->Start();
    worker->Start();
    ASSERT_TRUE(worker->WaitForPasses(1));
    EXPECT_EQ(before + 1, ThreadCount());
    EXPECT_TRUE(worker->IsLoopRunning());
    // The loop sleeps (5.1 s to the next step while the service is unavailable): a stop wakes it, and
    // the loop has ended when Stop returns (its wait is bounded, so a loop that did not hear the stop
    // would still run).
    worker->Stop();
    EXPECT_FALSE(worker->IsLoopRunning()) << "a sleeping loop hears the stop within the stop's wait";
    EXPECT_EQ(1, worker->Passes());
    // A stopped worker starts again.
    worker->Start();
    ASSERT_TRUE(worker->WaitForPasses(2));
    worker->Stop();
    CloudBase::Delete(worker);
    EXPECT_TRUE(Eventually([&] { return ThreadCount() == before; }));
}

TEST(CloudBase, ARequestRunsTheNextStepSoonButOnlyWhileTheLoopRuns)
{
    auto* worker = new TestWorker();
    worker->RequestSynchronization();
    EXPECT_FALSE(worker->Requested());
    worker->Start();
    ASSERT_TRUE(worker->WaitForPasses(1));
    // Without the request the next step would come an hour later: the loop counts 36,000 pauses of at
    // least 100 ms each first (a busy machine only makes them longer). A step within the wait's bound
    // (two minutes) came from the request.
    worker->PostponeNextStep(3600);
    worker->RequestSynchronization();
    EXPECT_TRUE(worker->Requested());
    ASSERT_TRUE(worker->WaitForPasses(2));
    worker->SetAvailable(true);
    EXPECT_TRUE(worker->IsCloudAvailable());
    worker->Stop();
    EXPECT_FALSE(worker->IsCloudAvailable());
    const int passes = worker->Passes();
    worker->RequestSynchronization();
    EXPECT_EQ(passes, worker->Passes());
    CloudBase::Delete(worker);
}

TEST(CloudBase, AvailabilityIsReadWithoutWaitingForARunningStep)
{
    Gate gate;
    auto* worker = new TestWorker();
    std::promise<void> inStep;
    worker->step = [&](TestWorker& w) {
        w.SetAvailable(true);
        inStep.set_value();
        gate.Wait();
    };
    worker->Start();
    ASSERT_EQ(std::future_status::ready, inStep.get_future().wait_for(120s))
        << "the worker's step did not start";
    // The step stays in its gate until the answer came: a read that waited for the step never ends.
    auto answer = std::async(std::launch::async, [worker] { return worker->IsCloudAvailable(); });
    const bool answered = answer.wait_for(120s) == std::future_status::ready;
    if (!answered)
        gate.Open();
    ASSERT_TRUE(answered) << "the window would freeze for the whole step";
    EXPECT_TRUE(answer.get());
    gate.Open();
    worker->Stop();
    CloudBase::Delete(worker);
}

TEST(CloudBase, AWorkerDeletedMidStepLivesUntilItsThreadEnds)
{
    auto destroyed = std::make_shared<std::atomic<bool>>(false);
    Gate gate;
    std::promise<void> inStep;
    auto* worker = new TestWorker(destroyed);
    worker->step = [&](TestWorker& w) {
        inStep.set_value();
        gate.Wait();
        // Still a whole worker after the owner let it go.
        w.SetAvailable(w.StopRequested());
    };
    worker->Start();
    ASSERT_EQ(std::future_status::ready, inStep.get_future().wait_for(120s))
        << "the worker's step did not start";
    // The step stays in its gate: a stop that waited for the step would never return.
    auto stopped = std::async(std::launch::async, [worker] { worker->Stop(); });  // the wait is bounded
    const bool returned = stopped.wait_for(120s) == std::future_status::ready;
    if (!returned)
        gate.Open();
    ASSERT_TRUE(returned) << "the stop waited for the step";
    CloudBase::Delete(worker);
    EXPECT_FALSE(*destroyed);
    gate.Open();
    EXPECT_TRUE(Eventually([&] { return destroyed->load(); }));
}

TEST(CloudBase, AStepWaitingForTheSynchronisationLockHearsTheStop)
{
    Global::SynchronizationLock->Lock();  // as the main window holds it while it stops the worker
    std::atomic<int> gotLock{-1};
    std::promise<void> waiting;
    auto* worker = new TestWorker();
    worker->step = [&](TestWorker& w) {
        waiting.set_value();
        const bool taken = w.LockSynchronization();
        gotLock = taken ? 1 : 0;
        if (taken)
            Global::SynchronizationLock->Unlock();
    };
    worker->Start();
    ASSERT_EQ(std::future_status::ready, waiting.get_future().wait_for(120s))
        << "the worker's step did not start";
    worker->Stop();
    EXPECT_FALSE(worker->IsLoopRunning()) << "the loop ended within the stop's wait";
    EXPECT_EQ(0, gotLock.load());
    Global::SynchronizationLock->Unlock();
    CloudBase::Delete(worker);
}

TEST(CloudBase, ReportsGoOnlyToATarget)
{
    TestWorker worker;
    wxDateTime date(1, wxDateTime::Jan, 2001);
    EXPECT_FALSE(worker.GetModificationDateOfFile("/nonexistent/file.edb", date));
    EXPECT_TRUE(date.IsSameDate(wxDateTime(1, wxDateTime::Jan, 2001)));
    EXPECT_TRUE(worker.GetModificationDateOfFile("/proc/self/status", date));

    // Without a target nothing is queued, and a list is freed (its change is over).
    Global::CloudUpdateInProgress = true;
    worker.SendCloudStatus(CloudStatusAvailable);
    worker.SendCloudDataUpdate(new CloudDataList());
    EXPECT_FALSE(Global::CloudUpdateInProgress);

    struct Target : wxEvtHandler {
        std::vector<int> statuses;
        std::vector<void*> lists;
        void OnStatus(wxCommandEvent& e) { statuses.push_back(e.GetInt()); }
        void OnData(wxCommandEvent& e) { lists.push_back(e.GetClientData()); }
    } target;
    target.Bind(EVT_CLOUD_STATUS_CHANGED, &Target::OnStatus, &target);
    target.Bind(EVT_CLOUD_DATA_UPDATED, &Target::OnData, &target);
    worker.SetEventTarget(&target);
    std::unique_ptr<CloudDataList> list(new CloudDataList());
    std::thread([&] {
        worker.SendCloudStatus(CloudStatusDataSynchronized);
        worker.SendCloudDataUpdate(list.get());
    }).join();
    // One queued event per call.
    target.ProcessPendingEvents();
    target.ProcessPendingEvents();
    EXPECT_EQ(std::vector<int>{12}, target.statuses);
    EXPECT_EQ(std::vector<void*>{list.get()}, target.lists);
    worker.SetEventTarget(nullptr);
}

// ---- the main window ----

const char* const LastSync = "2000-01-01T00:00:00";
const char* const After = "2001-06-01T00:00:00";

wxDateTime Stamp(const char* text)
{
    wxDateTime time;
    time.ParseFormat(text, "%Y-%m-%dT%H:%M:%S");
    return time;
}

// Answers the sign-in dialog with OK (the test signs the database in itself) and every message box
// with OK, noting its text.
class Answers : public wxModalDialogHook {
public:
    std::vector<wxString> messages;

protected:
    int Enter(wxDialog* dialog) override
    {
        if (auto* box = dynamic_cast<wxMessageDialog*>(dialog)) {
            messages.push_back(box->GetMessage());
            return wxID_OK;
        }
        return dialog->GetName() == "SignIn" ? wxID_OK : wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}
};

// The contacts page as one that renumbers every contact the cloud adds, writing it into the open
// database in place, as the contacts page does for a contact id already taken.
class RenumberingContacts : public PanelContacts {
public:
    using PanelContacts::PanelContacts;
    bool CloudUpdate(CloudDataObject* change) override
    {
        if (change == nullptr || change->operation != CloudDataObject::Added || change->record == nullptr)
            return PanelContacts::CloudUpdate(change);
        auto* contact = static_cast<Contact*>(change->record);
        contact->contactId = "000099";
        Global::DatabaseInstance->UpdateContact(contact, change->index);
        PanelContacts::CloudUpdate(change);
        return true;
    }
};

class TestFrame : public MainFrame {
public:
    using MainFrame::MainFrame;
    void UseRenumberingContacts()
    {
        auto* page = new RenumberingContacts(pageContacts->GetParent(), wxID_ANY, pageContacts->GetPosition(),
                                             pageContacts->GetSize(), 0, "PageRenumbering");
        page->Init();
        page->Hide();
        pageContacts = page;
    }
};

class CloudWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Global::CreateFontsAndColours();
        Global::LoadBuiltInImages();
    }

    void SetUp() override
    {
        previousServices = ShellServices::Install(&services);
        answers.Register();
        std::filesystem::create_directory(folder + "/cloud");
        localPath = folder + "/brimlock.edb";
        cloudPath = folder + "/cloud/brimlock.edb";
        Global::AppDataPath = wxString::FromUTF8(folder.c_str());
        std::unique_ptr<Database> db = CreatePageDatabase(localPath);
        ASSERT_NE(nullptr, db);
        Account account;
        account.provider = "local.example";
        account.lastUpdate = "1999-01-01T00:00:00";
        ASSERT_EQ(0, db->AddAccount(&account));
        db->SetDates(Stamp(LastSync), Stamp(LastSync), "synced", "synced");
        ASSERT_TRUE(db->Save(false, false));
        db.reset();
        std::filesystem::copy_file(localPath, cloudPath);

        frame = new TestFrame("cloud test");
        frame->SetSize(1120, 705);
        ASSERT_TRUE(frame->OnInit());
        // Shown without the first showing's database search: the test opens the database itself.
        Global::MainFrame = frame;
        frame->Show(true);
        frame->SelectRibbonBarPage(frame->GetRibbonPage(0));
        wxWindow::FindWindowByName("PageEmpty", frame)->Hide();
        frame->SetCloudViewClock([this] { return now; });
    }

    void TearDown() override
    {
        frame->Hide();     // it goes only when the toolkit is idle: out of the next test's pictures
        frame->Destroy();  // releases the cloud worker and the cloud copy
        wxTheApp->ProcessPendingEvents();
        Global::MainFrame = nullptr;
        delete Global::DatabaseInstance;
        Global::DatabaseInstance = nullptr;
        Global::CloudDatabaseName.clear();
        answers.Unregister();
        ShellServices::Install(previousServices);
        std::filesystem::remove_all(folder);
    }

    // Opens the local file, signs in and fills the pages as the first sign-in does.
    void SignIn()
    {
        Global::DatabaseInstance = OpenPageDatabase(localPath).release();
        ASSERT_NE(nullptr, Global::DatabaseInstance);
        frame->SignIn();
    }

    // The cloud copy gains an account, saved later than the last synchronisation.
    void AddToCloud(const char* provider)
    {
        std::unique_ptr<Database> db = OpenPageDatabase(cloudPath);
        ASSERT_NE(nullptr, db);
        Account account;
        account.provider = provider;
        account.lastUpdate = After;
        ASSERT_GE(db->AddAccount(&account), 0);
        db->SetDates(Stamp("2001-01-01T00:00:00"), db->GetPreviousUpdate(), "cloud save", "synced");
        ASSERT_TRUE(db->Save(false, false));
    }

    // A worker whose step loads the cloud copy and merges it, as a real worker would.
    TestWorker* StartMergingWorker()
    {
        auto* worker = new TestWorker();
        worker->serviceName = "Test Cloud";
        worker->SetEventTarget(frame);
        worker->step = [this](TestWorker& w) {
            if (!w.LockSynchronization())
                return;
            MainFrame::CloudDatabaseLoad();
            mergeResult = Global::SynchronizeCloudDatabase(false);
            Global::SynchronizationLock->Unlock();
        };
        // The sign-in's cloud set-up released any cloud copy and forgot its name.
        Global::CloudDatabaseName = wxString::FromUTF8(cloudPath.c_str());
        CloudShellServices::ExchangeInstance(worker);
        worker->Start();
        return worker;
    }

    std::vector<wxString> AccountRows()
    {
        std::vector<wxString> titles;
        ItemDescriptorList* rows = frame->GetRecordPage(0)->GetRecords();
        for (size_t i = 1; i < rows->GetCount(); ++i)
            titles.push_back(rows->Item(i)->title);
        return titles;
    }

    std::vector<wxString> AccountsOnDisk()
    {
        std::vector<wxString> names;
        std::unique_ptr<Database> db = OpenPageDatabase(localPath);
        if (db == nullptr)
            return names;
        std::unique_ptr<AccountList> list(db->GetAccountList());
        for (auto node = list->GetFirst(); node; node = node->GetNext()) {
            names.push_back(node->GetData()->provider);
            delete node->GetData();
        }
        return names;
    }

    void SendStatus(int status)
    {
        wxCommandEvent event(EVT_CLOUD_STATUS_CHANGED, 0);
        event.SetInt(status);
        frame->GetEventHandler()->ProcessEvent(event);
    }
    void SendData(wxObjectList* list)
    {
        wxCommandEvent event(EVT_CLOUD_DATA_UPDATED, 0);
        event.SetClientData(list);
        frame->GetEventHandler()->ProcessEvent(event);
    }
    // One tick of the processing timer at the test's clock.
    void Tick(int advanceMilliseconds)
    {
        now += wxTimeSpan::Milliseconds(advanceMilliseconds);
        wxTimerEvent tick(*Global::ProcessingTimer);
        frame->ProcessingTimer(tick);
    }
    wxWindow* Named(const char* name) { return wxWindow::FindWindowByName(name, frame); }
    // Saves a picture of the screen when BRIMLOCK_SCREENSHOTS names a folder.
    void Screenshot(const std::string& name)
    {
        const char* out = std::getenv("BRIMLOCK_SCREENSHOTS");
        if (out == nullptr)
            return;
        // The desktop paints on its own clock: let it catch up before the picture is taken.
        const auto until = Clock::now() + 600ms;
        while (Clock::now() < until) {
            wxYield();
            std::this_thread::sleep_for(10ms);
        }
        const wxRect r = frame->GetScreenRect();
        const std::string command = "import -window root -crop " + std::to_string(r.width) + "x" +
                                    std::to_string(r.height) + "+" + std::to_string(r.x) + "+" + std::to_string(r.y) +
                                    " '" + std::string(out) + "/" + name + ".png'";
        EXPECT_EQ(0, std::system(command.c_str()));
    }

    std::string folder = [] {
        char pattern[] = "/tmp/brimlock-cloud-XXXXXX";
        return std::string(mkdtemp(pattern));
    }();
    std::string localPath;
    std::string cloudPath;
    CloudShellServices services;
    ShellServices* previousServices = nullptr;
    Answers answers;
    TestFrame* frame = nullptr;
    wxDateTime now = wxDateTime(1, wxDateTime::Jan, 2030, 12, 0, 0);
    std::atomic<int> mergeResult{-100};
};

TEST_F(CloudWindowTest, AnAccountAddedToTheCloudFileShowsOnThePageAndLandsOnDisk)
{
    SignIn();
    ASSERT_EQ(std::vector<wxString>{"local.example"}, AccountRows());
    AddToCloud("cloud.example");
    TestWorker* worker = StartMergingWorker();
    ASSERT_TRUE(worker->WaitForPasses(1));
    EXPECT_EQ(CloudSync_MergedFromCloud, mergeResult.load());
    wxTheApp->ProcessPendingEvents();  // the worker's status and data events, and the old copy's release

    EXPECT_EQ((std::vector<wxString>{"cloud.example", "local.example"}), AccountRows());
    EXPECT_EQ((std::vector<wxString>{"local.example", "cloud.example"}), AccountsOnDisk());
    EXPECT_FALSE(Global::CloudUpdateInProgress);
    EXPECT_TRUE(LockIsFree());
    // The merge's "Sync Started..." is on show with the worker's service name.
    ASSERT_NE(nullptr, Named("View_CloudStatus"));
    EXPECT_TRUE(Named("View_CloudStatus")->IsShown());
    EXPECT_EQ("Sync Started...", static_cast<wxStaticText*>(Named("Label_CloudStatus"))->GetLabelText());
    EXPECT_EQ("Test Cloud", static_cast<wxStaticText*>(Named("Label_CloudServiceName"))->GetLabelText());
    Screenshot("cloud-sync-started");

    // The account the page now shows is the one in the open database at that slot.
    frame->CloudRelease();
    EXPECT_EQ(nullptr, Global::CloudInstance);
    Account loaded;
    Global::DatabaseInstance->LoadAccount(1, &loaded);
    EXPECT_EQ("cloud.example", loaded.provider);
}

TEST_F(CloudWindowTest, AStepHoldingTheLockWhileStoppedNeverBlocksTheNextSignIn)
{
    SignIn();
    std::promise<void> holding;
    auto* worker = new TestWorker();
    worker->SetEventTarget(frame);
    worker->step = [&](TestWorker& w) {
        if (!w.LockSynchronization())
            return;
        holding.set_value();
        std::this_thread::sleep_for(3s);  // a long merge
        Global::SynchronizationLock->Unlock();
    };
    CloudShellServices::ExchangeInstance(worker);
    worker->Start();
    ASSERT_EQ(std::future_status::ready, holding.get_future().wait_for(120s))
        << "the worker's step did not start";
    worker->Stop();          // bounded: the step goes on
    frame->CloudRelease();   // waits for the step's lock, then lets the worker go
    EXPECT_EQ(nullptr, Global::CloudInstance);
    frame->SignOut();
    ASSERT_TRUE(Global::DatabaseInstance->SignIn("user", "pass"));
    frame->SignIn();         // takes the lock again (through the cloud set-up)
    EXPECT_TRUE(Global::IsSignedIn());
    EXPECT_TRUE(LockIsFree());
}

TEST_F(CloudWindowTest, StatusViewFadesAndThePictureTravelsOnTheClock)
{
    SignIn();
    SendStatus(CloudStatusDataUploaded);  // device to cloud, 2 s
    wxWindow* view = Named("View_CloudStatus");
    wxWindow* picture = Named("BitmapCloudStatus");
    ASSERT_NE(nullptr, view);
    ASSERT_NE(nullptr, picture);
    EXPECT_EQ("Data Uploaded", static_cast<wxStaticText*>(Named("Label_CloudStatus"))->GetLabelText());
    const wxRect v = view->GetRect();
    EXPECT_EQ(wxSize(320, 80), v.GetSize());
    EXPECT_EQ((frame->GetClientSize().GetWidth() - 320) / 2, v.x);
    // The picture's centre starts 40 pixels in from the right edge, 30 pixels wide.
    Tick(0);
    EXPECT_EQ(wxRect(v.x + 265, v.y + 25, 30, 30), picture->GetRect());
    EXPECT_TRUE(picture->IsShown());
    // Half-way it is 60 pixels wide, raised by 30 pixels, centred over the view.
    Tick(1000);
    EXPECT_EQ(wxRect(v.x + 130, v.y - 20, 60, 60), picture->GetRect());
    EXPECT_EQ(51, view->GetBackgroundColour().Alpha());
    Screenshot("cloud-trip-middle");
    Tick(1000);
    EXPECT_EQ(wxRect(v.x + 25, v.y + 25, 30, 30), picture->GetRect());
    EXPECT_FALSE(picture->IsShown());
    // The fade: the grey's alpha rises to 255 over five seconds (the view is painted fading into the
    // window behind it), then the view goes.
    Tick(500);
    EXPECT_EQ(127, view->GetBackgroundColour().Alpha());
    Screenshot("cloud-fade-middle");
    EXPECT_TRUE(view->IsShown());
    Tick(2500);
    EXPECT_FALSE(view->IsShown());
}

TEST_F(CloudWindowTest, SynchronisedGoesThereAndBackAndOtherStatusesOnlyShowOrHide)
{
    SignIn();
    SendStatus(CloudStatusDataSynchronized);
    wxWindow* view = Named("View_CloudStatus");
    wxWindow* picture = Named("BitmapCloudStatus");
    const wxRect v = view->GetRect();
    Tick(0);
    EXPECT_EQ(wxRect(v.x + 25, v.y + 25, 30, 30), picture->GetRect());  // from the cloud
    Tick(1000);
    EXPECT_EQ(wxRect(v.x + 265, v.y + 25, 30, 30), picture->GetRect());  // at the device, and back
    EXPECT_TRUE(picture->IsShown());
    Tick(1000);
    EXPECT_EQ(wxRect(v.x + 25, v.y + 25, 30, 30), picture->GetRect());
    EXPECT_FALSE(picture->IsShown());

    SendStatus(CloudStatusSyncStarted);
    EXPECT_TRUE(view->IsShown());
    EXPECT_FALSE(picture->IsShown());
    SendStatus(13);
    EXPECT_FALSE(view->IsShown());
    EXPECT_EQ("", static_cast<wxStaticText*>(Named("Label_CloudStatus"))->GetLabelText());
    EXPECT_TRUE(answers.messages.empty());
    SendStatus(CloudStatusMismatch);
    ASSERT_EQ(1u, answers.messages.size());
    EXPECT_TRUE(answers.messages[0].StartsWith("Database on the Device and database in the Cloud do not match."));
    EXPECT_FALSE(view->IsShown());
}

TEST_F(CloudWindowTest, OnADesktopTheViewAndItsTripStayInsideTheWindow)
{
    ASSERT_TRUE(WindowManager::Start());
    frame->Hide();
    frame->Show();
    ASSERT_TRUE(WindowManager::WaitUntilFramed(frame));
    SignIn();
    auto* worker = new TestWorker();
    worker->serviceName = "Test Cloud";
    CloudShellServices::ExchangeInstance(worker);
    SendStatus(CloudStatusDataSynchronized);
    Tick(0);
    Tick(500);  // the middle of the first trip, where the picture stands highest
    EXPECT_TRUE(Named("BitmapCloudStatus")->IsShown());
    EXPECT_THAT(layout_checks::LayoutProblems(frame), ::testing::IsEmpty());
    Screenshot("cloud-on-a-desktop");
}

TEST_F(CloudWindowTest, DataUpdatesApplyOnlyToTheDatabaseTheyWereMadeFor)
{
    SignIn();
    // Only users changed: no page is touched, the editors are told, nothing is saved.
    const std::vector<wxString> disk = AccountsOnDisk();
    auto* users = new CloudDataList();
    users->generation = Global::OpenDatabaseGeneration;
    users->Add(new CloudDataObject(CloudDataObject::Changed, CloudDataTypeCredentials, -1, nullptr));
    users->Add(new CloudDataObject(CloudDataObject::Added, static_cast<CloudDataTypeEnum>(9), 0, nullptr));
    Global::CloudCredentialsUpdated = false;
    Global::CloudUpdateInProgress = true;
    SendData(users);
    EXPECT_TRUE(Global::CloudCredentialsUpdated);
    EXPECT_FALSE(Global::CloudUpdateInProgress);
    EXPECT_EQ(disk, AccountsOnDisk());
    SendData(nullptr);

    // A list made before the pages were filled anew holds slots of what they showed then.
    auto* stale = new CloudDataList();
    stale->generation = Global::OpenDatabaseGeneration;
    auto* removal = new Account();
    stale->Add(new CloudDataObject(CloudDataObject::Removed, CloudDataTypeAccounts, 0, removal));
    frame->ReleaseDatabase();
    SignIn();
    SendData(stale);
    EXPECT_EQ(std::vector<wxString>{"local.example"}, AccountRows());
    EXPECT_TRUE(LockIsFree());
}

TEST_F(CloudWindowTest, AContactRenumberedByThePageIsSavedThroughAClone)
{
    frame->UseRenumberingContacts();
    SignIn();
    auto* worker = new TestWorker();
    CloudShellServices::ExchangeInstance(worker);
    worker->Start();  // only so that a synchronisation request can be seen
    ASSERT_TRUE(worker->WaitForPasses(1));

    auto addContact = [&] {
        auto* list = new CloudDataList();
        list->generation = Global::OpenDatabaseGeneration;
        // The change as the merge makes it: the slot is already in the open database.
        Contact contact;
        contact.firstName = "Grace";
        contact.contactId = "000001";
        const int index = Global::DatabaseInstance->AddContact(&contact);
        auto* record = new Contact();
        Contact::Copy(&contact, record);
        list->Add(new CloudDataObject(CloudDataObject::Added, CloudDataTypeContacts, index, record));
        return list;
    };
    Database* before = Global::DatabaseInstance;
    SendData(addContact());
    EXPECT_NE(before, Global::DatabaseInstance) << "the saved clone took the open database's place";
    std::unique_ptr<Database> onDisk = OpenPageDatabase(localPath);
    ASSERT_EQ(1, onDisk->GetNumberOfContacts());
    Contact saved;
    onDisk->LoadContact(0, &saved);
    EXPECT_EQ("000099", saved.contactId);
    onDisk.reset();
    EXPECT_TRUE(Eventually([&] { return worker->Requested(); }));
    EXPECT_TRUE(answers.messages.empty());

    // When the file cannot be written, the usual message and no synchronisation.
    frame->CloudRelease();
    worker = new TestWorker();
    CloudShellServices::ExchangeInstance(worker);
    worker->Start();
    ASSERT_TRUE(worker->WaitForPasses(1));
    // Its owner made the file read-only: no save replaces it.
    ASSERT_EQ(0, ::chmod(localPath.c_str(), 0400));
    before = Global::DatabaseInstance;
    SendData(addContact());
    EXPECT_EQ(before, Global::DatabaseInstance);
    ASSERT_EQ(1u, answers.messages.size());
    EXPECT_EQ(RecordPage::SaveFailedText(DatabaseSave_ReadOnly), answers.messages[0]);
    // A request made as the page makes one, after the save that must make none: once it arrived, the
    // save's would have.
    Global::CloudSynchronizationRequest();
    EXPECT_TRUE(Eventually([&] { return worker->Requests() > 0; }));
    EXPECT_EQ(1, worker->Requests()) << "the failed save asked for a synchronisation";
    EXPECT_TRUE(LockIsFree());
}

}  // namespace
