#ifndef BRIMLOCK_SHELL_MAINFRAME_H
#define BRIMLOCK_SHELL_MAINFRAME_H

#include <functional>
#include <memory>

#include <wx/datetime.h>
#include <wx/image.h>
#include <wx/frame.h>
#include <wx/thread.h>
#include <wx/timer.h>

#include "dialogs/useraccount.h"
#include "pages/panelaccounts.h"
#include "pages/panelcontacts.h"
#include "pages/panelfinancials.h"
#include "pages/panelproducts.h"
#include "shell/accountrowscopy.h"

class wxGauge;
class wxMenu;
class wxPanel;
class wxStaticBitmap;
class wxStaticText;
class wxRibbonBar;
class wxRibbonBarEvent;
class wxRibbonPage;

// Queued by the main window to itself: open the database (once, at the first showing) and show the
// welcome dialog, so both run from the main loop after the handler that asked for them returned.
wxDECLARE_EVENT(EVT_CONFIGURE_DATABASE, wxCommandEvent);
wxDECLARE_EVENT(EVT_WELCOME_DIALOG, wxCommandEvent);

// Command ids that reach the main window from outside its menus.
enum {
    ID_SIGN_IN = 10001,
    ID_SIGN_OUT = 10002,
    ID_TASKBAR_DYNAMIC_MENU_ITEM = 16000,
    ID_PROCESSING_TIMER = 2,
    ID_SHOW_WELCOME_DIALOG = 9101,
    ID_CHANGE_PASSWORD = 10003,
    ID_ADD_CREDENTIALS = 10004,
    ID_EDIT_CREDENTIALS = 10005,
    ID_SETTINGS = 10009,
    ID_DATABASE_BACKUP = 10020,
    ID_CREATE_PORTABLE_APP = 10021,
};
// The accounts page's "Sign In" button sends the sign-in command itself.
static_assert(ID_TASKBAR_DYNAMIC_MENU_ITEM == PanelAccounts::SignInCommandId, "one sign-in command");

// The one main window: menus, ribbon with the four record pages, status bar, the processing timer,
// and opening, signing into and releasing the database.
class MainFrame : public wxFrame {
public:
    explicit MainFrame(const wxString& title);
    ~MainFrame() override;

    virtual bool OnInit();
    virtual void ConfigureDatabase();
    virtual wxPoint GetWindowCenterPosition();
    virtual bool FindDatabase();
    virtual void ReleaseDatabase();
    virtual void InitializeDatabase();
    virtual void LoadDatabase();
    virtual void ShowWelcomeDialog(wxCommandEvent& event);
    virtual void CloudConfigure();
    virtual void CloudRelease();
    virtual void CloudDatabaseRelease();
    // Loads the cloud copy at Global::CloudDatabaseName into Global::CloudDatabaseInstance in place of
    // any loaded one (null when it does not load); a DatabaseLoadResult. Called by a cloud worker, off
    // the main thread, with Global::SynchronizationLock held.
    static int CloudDatabaseLoad();
    // The cloud worker's reports (queued events) and the status view they drive.
    virtual void CloudStatusChanged(wxCommandEvent& event);
    virtual void CloudDataUpdated(wxCommandEvent& event);
    virtual void CloudViewTransparency(float seconds);
    virtual void CloudViewAnimation(bool forward, bool returnTrip, float seconds);
    // The clock of the status view's fade and trips: the toolkit's millisecond clock unless set.
    void SetCloudViewClock(std::function<wxDateTime()> clock);
    virtual void ProcessingTimer(wxTimerEvent& event);
    virtual void SignIn();
    virtual void SignOut();

    bool Show(bool show = true) override;
    bool Destroy() override;
    static void ReleaseResources();
    // The status bar: a FittingStatusBar, whose fields are as wide as their texts need.
    wxStatusBar* OnCreateStatusBar(int number, long style, wxWindowID id, const wxString& name) override;

    // Enables the items that need a signed-in user, or only those that work without one.
    void ToggleMenuItems(bool signedIn);
    void SelectRibbonBarPage(wxRibbonPage* page);
    void OnRibbonBarPageSelected(wxRibbonBarEvent& event);

    void OnIconized(wxIconizeEvent& event);
    // Lays the ribbon and the pages out in the client area the window really has.
    void OnClientSizeChanged(wxSizeEvent& event);
    void OnQuit(wxCommandEvent& event);
    // The close box: an open edit is asked about first, and Cancel keeps the window.
    void OnClose(wxCloseEvent& event);
    // The window manager's close request (the close box, a taskbar's Close): whatever menu, dialog or
    // question holds the program is ended first (as Cancel would), then the window closes as above.
    void OnCloseRequest();
    // Asks each page with an open add or edit whether to save it (the page shown first); true once
    // none is open, false when the user kept one (Cancel, or a save that did not succeed).
    bool LeaveEdits();
    void OnSignIn(wxCommandEvent& event);
    void OnSignOut(wxCommandEvent& event);
    void OnWelcome(wxCommandEvent& event);
    void OnConfigureDatabase(wxCommandEvent& event);
    // The open database's file is looked at when the window becomes active (the user may come back
    // from a program that wrote it); a change by another program is told once, when the main loop is
    // idle and no dialog is up, however it was found (here, at sign-in or by a save).
    void OnActivateWindow(wxActivateEvent& event);
    void OnIdleTellFileChange(wxIdleEvent& event);
    void TellDatabaseFileChange();
    void OnRecordsChanged(wxCommandEvent& event);

    // The web-page commands, the progress gauge and the download of every record's icons and photos
    // (shell/webcommands.cpp).
    void OnTipsAndTricksUrl(wxCommandEvent& event);
    void OnDownloadUrl(wxCommandEvent& event);
    void OnHomeUrl(wxCommandEvent& event);
    void OnAppStoreiOSUrl(wxCommandEvent& event);
    void ProgressBarInit(const wxString& format, int range);
    void ProgressBarStep(wxCommandEvent& event);
    void ProgressBarHide();
    // How a download ended, in the status bar's second field; when the line cannot hold it whole, in a
    // message as well, the field keeping its first part (the records downloaded).
    void ShowDownloadOutcome(const wxString& text);
    // "Download Icons and Photos", or "Stop Download" while one runs.
    void OnDownloadImages(wxCommandEvent& event);
    // Reads every record's addresses (the caller holds the synchronisation lock), then fetches the
    // pictures page by page off the main thread, the gauge following.
    void DownloadImagesInBackground();
    // Ends a running image download and every decode of a picture (sign-out, release of the
    // database, exit): nothing is fetched, decoded or written for the records after it returns.
    void StopImageDownloads();
    bool IsDownloadingImages() const { return imageDownloadRunning; }
    // The question before the download of n records; with the speed of an earlier download of this
    // run (records per second, 0 for none), the time it will take at that speed.
    static wxString DownloadQuestion(int records, double recordsPerSecond = 0);
    // "about 40 seconds", "about 3 minutes".
    static wxString DescribeDuration(double seconds);
    // The menu item's labels, as it starts and while a download runs.
    static const char* const DownloadImagesLabel;
    static const char* const StopDownloadLabel;

    // The users, settings and backup commands (shell/usercommands.cpp). Those that touch users or
    // settings make the user sign in again first.
    void OnChangePassword(wxCommandEvent& event);
    void OnAddCredentials(wxCommandEvent& event);
    void ManageUserAccount(UserAccountDialog::Mode mode);
    void OnEditCredentials(wxCommandEvent& event);
    void OnSettings(wxCommandEvent& event);
    void OnDatabaseBackup(wxCommandEvent& event);
    void OnCreatePortableApp(wxCommandEvent& event);

    // The record commands of the record menus and the About box (shell/recordcommands.cpp): a record
    // command shows its page, then runs the page's add, edit, delete, import or export.
    void BindRecordCommands();
    void OnRecordCommand(wxCommandEvent& event);
    void OnAbout(wxCommandEvent& event);

    // The message shown when loading the database failed with this result.
    static wxString LoadResultMessage(int result, const wxString& databasePath, const wxString& dataPath);
    // The warning shown when the database was loaded while another program has it open.
    static wxString OpenElsewhereMessage(const wxString& databasePath);
    // The help shown when "Load existing database" finds no database: the file name the program looks
    // for (the program's file name with ".edb") and the folder it looks in.
    static wxString NoDatabaseHelp(const wxString& appFileName, const wxString& folder);
    // The ids whose items ToggleMenuItems switches on when a user is signed in (Sign In is the reverse).
    static const int SignedInMenuIds[];
    static const size_t SignedInMenuIdCount;

    // The four ribbon pages in their order: accounts, financials, contacts, products.
    wxRibbonPage* GetRibbonPage(int index) const;
    // The record page shown for a ribbon page index, in the same order.
    RecordPage* GetRecordPage(int index) const;

    // Gives the notification-area menu and the touch launcher the accounts page's rows (after a
    // sign-in, a saved or deleted account, an import, downloaded icons or cloud changes). A list of
    // AccountRowsCopy::SlicedFrom rows and more reaches them once its copy is made, a slice at a time
    // when the event loop is idle (meanwhile they show the last list they got, and a change of the
    // rows makes the copy start again); fewer rows, none included (a sign-out), reach them at once.
    void UpdateAccountViews();
    // Whether the accounts page lists at a position a row whose text is not the copy's row there: a
    // menu item or launcher button made from an older copy would then name another account than the
    // one its command reaches.
    bool OtherAccountAt(size_t position, const AccountRowsCopy& copy) const;

    // Automatic web sign-in to the account at the event's row position of the accounts page.
    void OnTaskBarDynamicMenuItem(wxCommandEvent& event);
    // The sign-in worker's function; its argument comes from AutomaticSignIn::Prepare.
    static void NavigateToAccount(void* job);
    // Stops a sign-in that has not finished typing and forgets the workers that ended.
    static void ReleaseBrowserThread();

protected:
    int clientWidth = 0;
    int clientHeight = 0;
    bool dataLoaded = false;
    bool raiseLauncher = true;
    bool signingIn = false;
    bool imageDownloadRunning = false;
    unsigned imageDownloadSerial = 0;  // callbacks of an ended download find it changed
    int imageDownloadRange = 0;
    // What the running (or last) download came to, and the speed the last one had.
    std::shared_ptr<DownloadSession> imageSession;
    double measuredRecordsPerSecond = 0;
    wxMenu* databaseMenu = nullptr;
    wxMenu* accountsMenu = nullptr;
    wxMenu* financialsMenu = nullptr;
    wxMenu* contactsMenu = nullptr;
    wxMenu* productsMenu = nullptr;
    wxMenu* toolsMenu = nullptr;
    wxMenu* helpMenu = nullptr;
    wxString progressFormat;
    wxString toldDownloadOutcome;  // the last download outcome told in a message (it is told once)
    wxGauge* gauge = nullptr;
    wxRibbonBar* ribbonBar = nullptr;
    wxRibbonPage* ribbonPageAccounts = nullptr;
    wxRibbonPage* ribbonPageFinancials = nullptr;
    wxRibbonPage* ribbonPageContacts = nullptr;
    wxRibbonPage* ribbonPageProducts = nullptr;
    PanelAccounts* pageEmpty = nullptr;
    PanelAccounts* pageAccounts = nullptr;
    PanelFinancials* pageFinancials = nullptr;
    PanelContacts* pageContacts = nullptr;
    PanelProducts* pageProducts = nullptr;

    // The cloud status view: created by the first status a cloud worker sends (none in this edition).
    wxPanel* cloudStatusView = nullptr;
    wxStaticBitmap* cloudLogoBitmap = nullptr;
    wxStaticBitmap* cloudDeviceBitmap = nullptr;
    wxStaticBitmap* cloudStatusBitmap = nullptr;  // the travelling picture, a child of the main window
    wxStaticText* cloudServiceLabel = nullptr;
    wxStaticText* cloudStatusLabel = nullptr;
    wxMutex* cloudViewLock = nullptr;
    bool cloudViewFading = false;
    int cloudViewAlpha = 255;
    float cloudViewFadeSeconds = 0;
    wxDateTime cloudViewFadeStart;
    bool cloudAnimationRunning = false;
    bool cloudAnimationForward = true;
    bool cloudAnimationReturn = false;
    float cloudAnimationSeconds = 0;
    wxDateTime cloudAnimationStart;
    std::function<wxDateTime()> cloudClock;
    wxImage cloudThumbnail;

private:
    // Waits, after a close request, for the menus and dialogs it ended to return from their loops.
    wxTimer closeRequestTimer;
    int closeRequestWaits = 0;
    // The same for a sign-out asked for while a menu, a dialog or a question was open.
    wxTimer signOutTimer;
    int signOutWaits = 0;
    // Ends whatever menu, dialog or question is open (as Cancel would), then signs out once all of them
    // returned; a sign-out is never lost.
    void RequestSignOut();
    // The copy of a large accounts list being made for the menu and the launcher (null when none).
    std::unique_ptr<AccountRowsCopy::Making> accountRowsMaking;
    void OnIdleCopyAccountRows(wxIdleEvent& event);
    void BuildMenus();
    void BindWebCommands();
    // Starts the image download of page index (and the following ones, one after another).
    void DownloadPageImages(int index, unsigned serial);
    void FinishImageDownload();
    // Stops the running download on the pages; the status line then says why.
    void EndImageDownload(const wxString& status);
    // The Tools menu's download item, as it is while a download runs or not.
    void ShowDownloadMenuItem(bool running);
    void CreateCloudStatusView();
    // The status view's part of a processing timer tick: the fade and the trip.
    void CloudViewStep();
    // Paints the view's background: grey that fades as the background's alpha rises.
    void OnCloudViewPaint(wxPaintEvent& event);
    void QueueWelcomeDialog();
    void HideDataOnPages();
    // At sign-out the form of the page on show is emptied at once (its list shows no row once signed
    // out); the rest step by step, one step (a page's form, or its rows) in each turn of the main loop
    // that finds it idle, as emptying all four at once kept the window from its events for a tenth of
    // a second at 100,000 records. A page is emptied whole before it shows, before a sign-in or another
    // database fills the pages, and before the window goes.
    enum PageEmptying : unsigned char { PageEmptied, PageFormAndRowsLeft, PageRowsLeft };
    PageEmptying pageEmptying[4] = {PageEmptied, PageEmptied, PageEmptied, PageEmptied};
    // One step of page index's emptying (its form, or its rows); false when it had none left.
    bool EmptyPageStep(int index);
    void FinishEmptyingPage(int index);
    void FinishEmptyingPages();
    void OnIdleEmptyPages(wxIdleEvent& event);
    // The notification-area menu and the launcher offer no account.
    void DropAccountViews();
    // Signs the user out and shows the sign-in dialog again; true when a user is signed in afterwards.
    // Nothing happens without an open database.
    bool SignInAgain();
    // Shows a message box captioned "<title>: <word>".
    int Message(const wxString& text, const wxString& word, long style, wxWindow* parent);

    wxDECLARE_EVENT_TABLE();
};

#endif
