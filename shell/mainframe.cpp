#include "shell/mainframe.h"

#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/display.h>
#include <wx/filename.h>
#include <wx/gauge.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/ribbon/art.h>
#include <wx/ribbon/bar.h>
#include <wx/ribbon/page.h>
#include <wx/statusbr.h>
#include <wx/utils.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "core/passwords/common.h"
#include "core/records/configuration.h"
#include "core/store/database.h"
#include "core/app/global.h"
#include "controls/placement.h"
#include "dialogs/admin.h"
#include "dialogs/signin.h"
#include "dialogs/welcome.h"
#include "shell/signin/automation.h"
#include "shell/closing.h"
#include "shell/cloud/cloudbase.h"
#include "shell/finddatabase.h"
#include "shell/taskbaricon.h"
#include "shell/thread.h"
#include "shell/launcher/touchscreen.h"
#include "web/web.h"
#include "core/records/accountsettings.h"

wxDEFINE_EVENT(EVT_CONFIGURE_DATABASE, wxCommandEvent);
wxDEFINE_EVENT(EVT_WELCOME_DIALOG, wxCommandEvent);

namespace {

// The menus in menu-bar order; an entry with id 0 is a separator. In labels and help texts "{title}"
// stands for the application title and "{home}" for the maker's home page.
struct MenuEntry {
    int menu;
    int id;
    const char* label;
    const char* help;
};

// One mnemonic per letter on each level: the menu bar's letters are not taken by any Alt accelerator of
// an item (Sign &Out's Alt-O once opened Online Accounts), and no two items of a menu share theirs.
const char* const menuTitles[] = {"&Database", "O&nline Accounts", "&Financial Info", "&Contacts", "&Products",
                                  "&Tools", "&Help"};

const MenuEntry menuEntries[] = {
    {0, 10001, "Sign &In\tAlt-I", "Sign into the database"},
    {0, 10002, "Sign &Out\tAlt-O", "Sign out of the database"},
    {0, 0, "", ""},
    {0, 10020, "&Backup Database", "Backup database to selected location/drive"},
    {0, 0, "", ""},
    {0, wxID_EXIT, "E&xit\tAlt-X", "Quit this program"},
    {1, wxID_ADD, "&Add Account", "Add a new online account"},
    {1, wxID_EDIT, "&Edit Account", "Edit current online account"},
    {1, wxID_DELETE, "&Delete Account", "Delete current online account"},
    {1, 0, "", ""},
    {1, 10050, "&Import Accounts", "Import online accounts from CSV/TXT file"},
    {1, 10060, "E&xport Accounts", "Export online accounts to CSV/TXT file"},
    {2, 11001, "&Add Financial Info", "Add a new financial information"},
    {2, 11002, "&Edit Financial Info", "Edit current financial information"},
    {2, 11003, "&Delete Financial Info", "Delete current financial information"},
    {2, 0, "", ""},
    {2, 10052, "&Import Bank Accounts", "Import bank accounts from CSV/TXT file"},
    {2, 10053, "Import &Credit/Debit Cards", "Import credit/debit cards from CSV/TXT file"},
    {2, 10051, "Import A&ll Financial Instruments", "Import bank accounts and credit/debit cards from CSV/TXT file"},
    {2, 10061, "E&xport All Financial Instruments", "Export bank accounts and credit/debit cards to CSV/TXT file"},
    {3, 11301, "&Add Contact", "Add a new contact"},
    {3, 11302, "&Edit Contact", "Edit current contact"},
    {3, 11303, "&Delete Contact", "Delete current contact"},
    {3, 0, "", ""},
    {3, 10054, "&Import Contacts", "Import contacts from CSV/TXT file"},
    {3, 10062, "E&xport Contacts", "Export contacts to CSV/TXT file"},
    {4, 11601, "&Add Product", "Add a new product"},
    {4, 11602, "&Edit Product", "Edit current product"},
    {4, 11603, "&Delete Product", "Delete current product"},
    {4, 0, "", ""},
    {4, 10055, "&Import Products", "Import products from CSV/TXT file"},
    {4, 10063, "E&xport Products", "Export products to CSV/TXT file"},
    {5, 10003, "&Change User Id or Password", "Change user id and/or password for database access"},
    {5, 10004, "&Add User or Computer", "Add user and/or computer for database access"},
    {5, 10005, "&Edit List of Users and Computers", "Edit list of users and computers with database access"},
    {5, 0, "", ""},
    {5, 10021, "Create &Portable App", "Copy App and Data to USB drive or Memory card"},
    {5, 0, "", ""},
    {5, 10006, "&Download Icons and Photos", "Download images for all your web links"},
    {5, 10009, "&Settings", "App Settings: Cloud configuration"},
    // No online help items: this edition has no web site to point at; the help is the README beside
    // the program.
    {6, ID_SHOW_WELCOME_DIALOG, "Show &Welcome Dialog", "Load demo data, create/load real database"},
    {6, wxID_ABOUT, "&About...\tF1", "Show about dialog"},
};

wxString Expand(const char* text)
{
    wxString s(text);
    s.Replace("{title}", Global::AppTitle);
    s.Replace("{home}", Global::UrlHome);
    return s;
}

// The message of each result of loading the database ("%s": first the database path, then the data folder).
const struct {
    int result;
    const char* message;
} loadMessages[] = {
    {2, "Cannot fully load the database '%s'. Please verify you have 'read' permission for the file/folder \n'%s' "
          "and if using external storage, verify it is not disconnected."},
    {3, "Database '%s' loaded, but the application cannot close the file. Please verify you have 'read' "
          "permission for the file/folder \n'%s' and if using external storage, verify it is not disconnected."},
    {101, "Cannot load the database '%s'. File does not have minimal length to be loaded correctly. If using "
            "external storage, verify it is not disconnected."},
    {102, "Cannot load the database '%s'. List of credentials does not have correct length. If using external "
            "storage, verify it is not disconnected."},
    {103, "Cannot load the database '%s'. List of encryption keys does not have correct length. If using "
            "external storage, verify it is not disconnected."},
    {104, "Cannot load the database '%s'. List of online accounts does not have correct length. If using "
            "external storage, verify it is not disconnected."},
    {105, "Cannot load the database '%s'. List of financial resources does not have correct length. If using "
            "external storage, verify it is not disconnected."},
    {106, "Cannot load the database '%s'. List of contacts does not have correct length. If using external "
            "storage, verify it is not disconnected."},
    {107, "Cannot load the database '%s'. List of products does not have correct length. If using external "
            "storage, verify it is not disconnected."},
};
const char* const openFailedMessage =
    "Cannot open the database '%s'. Please verify you have 'read' permission for the file/folder \n'%s'.";

// A height within the ribbon bar's tab strip, where the bar takes a press as a tab's.
const int TabPressHeight = 4;

// How long signing out, releasing the database and the exit wait for an automatic sign-in to stop.
const int SignInStopBound = 1000;  // ms

// Two programs writing one file would silently lose each other's changes: the second one reads only.
const char* const openElsewhereMessage =
    "The database '%s' is open in another copy of the program, perhaps by another user. It is opened here "
    "read-only: changes cannot be saved while it is open there.";

const char* const cloudNotSupportedMessage =
    "Cloud service is not supported on this platform. Future version will add cloud service options.";

}  // namespace

const int MainFrame::SignedInMenuIds[] = {
    10002, wxID_ADD, wxID_EDIT, wxID_DELETE, 10050, 10060, 11001, 11002, 11003, 10052, 10053, 10051, 10061,
    11301, 11302, 11303, 10054, 10062, 11601, 11602, 11603, 10055, 10063, 10006,
};
const size_t MainFrame::SignedInMenuIdCount = sizeof(SignedInMenuIds) / sizeof(SignedInMenuIds[0]);

// clang-format off
wxBEGIN_EVENT_TABLE(MainFrame, wxFrame)
    EVT_ICONIZE(MainFrame::OnIconized)
    EVT_CLOSE(MainFrame::OnClose)
    EVT_MENU(ID_TASKBAR_DYNAMIC_MENU_ITEM, MainFrame::OnTaskBarDynamicMenuItem)
    EVT_MENU(ID_SIGN_IN, MainFrame::OnSignIn)
    EVT_MENU(ID_SIGN_OUT, MainFrame::OnSignOut)
    EVT_MENU(wxID_EXIT, MainFrame::OnQuit)
    EVT_MENU(ID_SHOW_WELCOME_DIALOG, MainFrame::OnWelcome)
    EVT_MENU(ID_CHANGE_PASSWORD, MainFrame::OnChangePassword)
    EVT_MENU(ID_ADD_CREDENTIALS, MainFrame::OnAddCredentials)
    EVT_MENU(ID_EDIT_CREDENTIALS, MainFrame::OnEditCredentials)
    EVT_MENU(ID_SETTINGS, MainFrame::OnSettings)
    EVT_MENU(ID_DATABASE_BACKUP, MainFrame::OnDatabaseBackup)
    EVT_MENU(ID_CREATE_PORTABLE_APP, MainFrame::OnCreatePortableApp)
    EVT_COMMAND(wxID_ANY, EVT_CONFIGURE_DATABASE, MainFrame::OnConfigureDatabase)
    EVT_COMMAND(wxID_ANY, EVT_WELCOME_DIALOG, MainFrame::ShowWelcomeDialog)
    EVT_COMMAND(wxID_ANY, EVT_RECORDS_CHANGED, MainFrame::OnRecordsChanged)
    EVT_TIMER(ID_PROCESSING_TIMER, MainFrame::ProcessingTimer)
    EVT_COMMAND(wxID_ANY, EVT_CLOUD_STATUS_CHANGED, MainFrame::CloudStatusChanged)
    EVT_COMMAND(wxID_ANY, EVT_CLOUD_DATA_UPDATED, MainFrame::CloudDataUpdated)
wxEND_EVENT_TABLE()
// clang-format on

MainFrame::MainFrame(const wxString& title)
    : wxFrame(nullptr, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_FRAME_STYLE, "frame")
{
    WindowPlacement::ShowAtOwnGeometry(this);
    cloudViewFadeStart = wxInvalidDateTime;
    cloudAnimationStart = wxInvalidDateTime;
    SetIcon(Global::ApplicationIcon);
    BuildMenus();
    BindRecordCommands();
    BindWebCommands();

    wxStatusBar* statusBar = CreateStatusBar(2, wxSTB_DEFAULT_STYLE, 0, "status_line");
    SetStatusText(wxString::Format("Welcome to %s!", Global::AppTitle), 0);
    gauge = new wxGauge(statusBar, wxID_ANY, 100, wxPoint(450, 2), wxSize(100, statusBar->GetSize().GetHeight() - 6),
                        wxGA_SMOOTH, wxDefaultValidator, "gauge");
    gauge->Hide();

    dataLoaded = false;
    raiseLauncher = true;
    cloudViewLock = new wxMutex();
    Global::ProcessingTimer = new wxTimer(this, ID_PROCESSING_TIMER);
    closeRequestTimer.SetOwner(this);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { OnCloseRequest(); }, closeRequestTimer.GetId());
    Closing::RouteCloseRequests(this, [this] { OnCloseRequest(); });
    srand(static_cast<unsigned>(Global::GenerateRandomSeed()));
}

MainFrame::~MainFrame()
{
    delete cloudViewLock;
    cloudViewLock = nullptr;
}

void MainFrame::BuildMenus()
{
    wxMenu** menus[] = {&databaseMenu, &accountsMenu, &financialsMenu, &contactsMenu,
                        &productsMenu, &toolsMenu,    &helpMenu};
    for (wxMenu** menu : menus)
        *menu = new wxMenu();
    for (const MenuEntry& entry : menuEntries) {
        wxMenu* menu = *menus[entry.menu];
        if (entry.id == 0)
            menu->AppendSeparator();
        else
            menu->Append(entry.id, Expand(entry.label), Expand(entry.help));
    }
    auto* menuBar = new wxMenuBar();
    for (size_t i = 0; i < WXSIZEOF(menuTitles); ++i)
        menuBar->Append(*menus[i], menuTitles[i]);
    SetMenuBar(menuBar);
    ToggleMenuItems(false);
}

void MainFrame::ToggleMenuItems(bool signedIn)
{
    wxMenuBar* menuBar = GetMenuBar();
    if (menuBar == nullptr)
        return;
    if (menuBar->FindItem(ID_SIGN_IN) != nullptr)
        menuBar->Enable(ID_SIGN_IN, !signedIn);
    for (size_t i = 0; i < SignedInMenuIdCount; ++i) {
        if (menuBar->FindItem(SignedInMenuIds[i]) != nullptr)
            menuBar->Enable(SignedInMenuIds[i], signedIn);
    }
}

bool MainFrame::OnInit()
{
    GetClientSize(&clientWidth, &clientHeight);
    ribbonBar = new wxRibbonBar(this, wxID_ANY, wxPoint(0, 0), wxSize(clientWidth, 35),
                                wxRIBBON_BAR_SHOW_PAGE_LABELS | wxRIBBON_BAR_SHOW_PAGE_ICONS |
                                    wxRIBBON_BAR_SHOW_PANEL_EXT_BUTTONS);
    wxRibbonArtProvider* art = ribbonBar->GetArtProvider();
    art->SetFont(wxRIBBON_ART_TAB_LABEL_FONT, Global::FontTab);
    art->SetMetric(wxRIBBON_ART_PAGE_BORDER_TOP_SIZE, 0);
    art->SetMetric(wxRIBBON_ART_PAGE_BORDER_BOTTOM_SIZE, 0);
    const struct {
        int setting;
        unsigned char r, g, b;
    } colours[] = {
        {wxRIBBON_ART_TAB_LABEL_COLOUR, 0, 0, 128},
        {wxRIBBON_ART_TAB_CTRL_BACKGROUND_COLOUR, 160, 160, 160},
        {wxRIBBON_ART_TAB_CTRL_BACKGROUND_GRADIENT_COLOUR, 192, 208, 224},
        {wxRIBBON_ART_TAB_ACTIVE_BACKGROUND_TOP_COLOUR, 255, 255, 255},
        {wxRIBBON_ART_TAB_ACTIVE_BACKGROUND_TOP_GRADIENT_COLOUR, 255, 255, 255},
        {wxRIBBON_ART_TAB_ACTIVE_BACKGROUND_COLOUR, 255, 255, 255},
        {wxRIBBON_ART_TAB_ACTIVE_BACKGROUND_GRADIENT_COLOUR, 96, 128, 144},
        {wxRIBBON_ART_TAB_HOVER_BACKGROUND_TOP_COLOUR, 255, 255, 255},
        {wxRIBBON_ART_TAB_HOVER_BACKGROUND_TOP_GRADIENT_COLOUR, 192, 208, 224},
        {wxRIBBON_ART_TAB_HOVER_BACKGROUND_COLOUR, 192, 208, 224},
        {wxRIBBON_ART_TAB_HOVER_BACKGROUND_GRADIENT_COLOUR, 192, 192, 192},
    };
    for (const auto& c : colours)
        art->SetColour(c.setting, wxColour(c.r, c.g, c.b, 255));

    ribbonPageAccounts = new wxRibbonPage(ribbonBar, wxID_ANY, "Online Accounts", Global::BitmapAccounts);
    ribbonPageFinancials = new wxRibbonPage(ribbonBar, wxID_ANY, "Financial Info", Global::BitmapFinancials);
    ribbonPageContacts = new wxRibbonPage(ribbonBar, wxID_ANY, "Contacts", Global::BitmapContacts);
    ribbonPageProducts = new wxRibbonPage(ribbonBar, wxID_ANY, "Products", Global::BitmapProducts);
    const wxColour background = ribbonBar->GetBackgroundColour();
    SetBackgroundColour(background);

    const wxPoint position(10, 40);
    const wxSize size(clientWidth - 20, clientHeight - 40);
    pageEmpty = new PanelAccounts(this, wxID_ANY, position, size, wxTAB_TRAVERSAL, "PageEmpty");
    pageAccounts = new PanelAccounts(this, 10101, position, size, wxTAB_TRAVERSAL, "PageAccounts");
    pageFinancials = new PanelFinancials(this, 10102, position, size, wxTAB_TRAVERSAL, "PageFinancials");
    pageContacts = new PanelContacts(this, 10103, position, size, wxTAB_TRAVERSAL, "PageContacts");
    pageProducts = new PanelProducts(this, 10104, position, size, wxTAB_TRAVERSAL, "PageProducts");
    for (int i = 0; i < 4; ++i) {
        GetRecordPage(i)->SetBackgroundColour(background);
        GetRecordPage(i)->SetClientSize(size);
    }
    pageEmpty->Init();
    for (int i = 0; i < 4; ++i)
        GetRecordPage(i)->Init();

    ribbonBar->Bind(wxEVT_RIBBONBAR_PAGE_CHANGED, &MainFrame::OnRibbonBarPageSelected, this);
    // The tabs are drawn over the bar's whole height, but the bar takes a press as a tab's only in its
    // upper strip (the rest belongs to its page area, where the ribbon page windows lie): a press
    // anywhere on the bar or a ribbon page is handed to the bar at the height of that strip.
    ribbonBar->Bind(wxEVT_LEFT_DOWN, [](wxMouseEvent& event) {
        event.m_y = std::min(event.m_y, TabPressHeight);
        event.Skip();
    });
    for (wxRibbonPage* page : {ribbonPageAccounts, ribbonPageFinancials, ribbonPageContacts, ribbonPageProducts}) {
        page->Bind(wxEVT_LEFT_DOWN, [this, page](wxMouseEvent& event) {
            wxMouseEvent press(event);
            const wxPoint at = ribbonBar->ScreenToClient(page->ClientToScreen(event.GetPosition()));
            press.SetPosition(wxPoint(at.x, std::min(at.y, TabPressHeight)));
            press.SetEventObject(ribbonBar);
            press.SetId(ribbonBar->GetId());
            ribbonBar->GetEventHandler()->ProcessEvent(press);
        });
    }
    ribbonBar->Realize();
    // The window manager's frame may leave the window a client area other than the one read above.
    Bind(wxEVT_SIZE, &MainFrame::OnClientSizeChanged, this);

    TaskBarIcon::Initialize();
    ItemDescriptorList empty;
    TaskBarIcon::UpdateMenu(&empty);
    return true;
}

void MainFrame::OnClientSizeChanged(wxSizeEvent& event)
{
    event.Skip();
    int width = 0, height = 0;
    GetClientSize(&width, &height);
    if (ribbonBar == nullptr || (width == clientWidth && height == clientHeight) || width <= 0 || height <= 0)
        return;
    clientWidth = width;
    clientHeight = height;
    ribbonBar->SetSize(clientWidth, 35);
    const wxSize size(clientWidth - 20, clientHeight - 40);
    wxWindow* const panels[] = {pageEmpty, pageAccounts, pageFinancials, pageContacts, pageProducts};
    for (wxWindow* panel : panels) {
        if (panel != nullptr)
            panel->SetSize(size);
    }
}

void MainFrame::UpdateAccountViews()
{
    ItemDescriptorList empty;
    ItemDescriptorList* rows = pageAccounts != nullptr ? pageAccounts->GetRecords() : nullptr;
    TaskBarIcon::UpdateMenu(rows != nullptr ? rows : &empty);
    TouchScreenFrame::Update(rows != nullptr ? rows : &empty);
}

void MainFrame::OnRecordsChanged(wxCommandEvent& event)
{
    if (event.GetEventObject() == pageAccounts)
        UpdateAccountViews();
}

wxRibbonPage* MainFrame::GetRibbonPage(int index) const
{
    wxRibbonPage* const pages[] = {ribbonPageAccounts, ribbonPageFinancials, ribbonPageContacts, ribbonPageProducts};
    return index >= 0 && index < 4 ? pages[index] : nullptr;
}

RecordPage* MainFrame::GetRecordPage(int index) const
{
    RecordPage* const pages[] = {pageAccounts, pageFinancials, pageContacts, pageProducts};
    return index >= 0 && index < 4 ? pages[index] : nullptr;
}

void MainFrame::SelectRibbonBarPage(wxRibbonPage* page)
{
    wxRibbonBarEvent event(wxEVT_RIBBONBAR_PAGE_CHANGED, wxID_ANY, page);
    OnRibbonBarPageSelected(event);
}

void MainFrame::OnRibbonBarPageSelected(wxRibbonBarEvent& event)
{
    for (int i = 0; i < 4; ++i) {
        if (GetRecordPage(i) != nullptr)
            GetRecordPage(i)->Hide();
    }
    wxRibbonPage* page = event.GetPage();
    if (ribbonBar == nullptr || page == nullptr || !ribbonBar->SetActivePage(page))
        return;
    for (int i = 0; i < 4; ++i) {
        if (GetRibbonPage(i) == page && GetRecordPage(i) != nullptr)
            GetRecordPage(i)->Show();
    }
}

bool MainFrame::Show(bool show)
{
    const bool result = wxFrame::Show(show);
    if (show && Global::MainFrame == nullptr) {
        SelectRibbonBarPage(ribbonPageAccounts);
        if (pageEmpty != nullptr)
            pageEmpty->Hide();
        Global::MainFrame = this;
        GetEventHandler()->QueueEvent(new wxCommandEvent(EVT_CONFIGURE_DATABASE, wxID_ANY));
    }
    return result;
}

void MainFrame::OnIconized(wxIconizeEvent& event)
{
    if (event.IsIconized()) {
        HideDataOnPages();
        // Leaving the task bar is only safe when the notification-area icon is really there to bring
        // the window back; otherwise the window stays minimised where the desktop shows it.
        if (TaskBarIcon::Instance != nullptr && TaskBarIcon::Instance->IsShownInNotificationArea())
            Show(false);
    } else {
        Show(true);
    }
}

void MainFrame::OnQuit(wxCommandEvent&)
{
    if (LeaveEdits())
        Close(true);
}

void MainFrame::OnClose(wxCloseEvent& event)
{
    if (event.CanVeto() && !LeaveEdits()) {
        event.Veto();
        return;
    }
    Destroy();
}

void MainFrame::OnCloseRequest()
{
    // A menu or a dialog ended here returns from its own event loop only when control goes back to
    // it: the window closes from a later turn of the main loop, once nothing of the kind is open.
    // (Bounded: a flow that keeps opening dialogs does not keep the close waiting for ever.)
    constexpr int MaxWaits = 100;
    if (Closing::DismissModalStates() && closeRequestWaits < MaxWaits) {
        ++closeRequestWaits;
        closeRequestTimer.StartOnce(50);
        return;
    }
    closeRequestWaits = 0;
    Close();
}

bool MainFrame::LeaveEdits()
{
    for (int i = 0; i < 4; ++i) {
        RecordPage* page = GetRecordPage(i);
        if (page == nullptr || page->GetEditMode() == PanelRecordView::EditModeView)
            continue;
        // The question is about the edit the user sees.
        if (IsIconized())
            Iconize(false);
        if (!IsShown())
            Show(true);
        SelectRibbonBarPage(GetRibbonPage(i));
        if (!page->LeaveEdit())
            return false;
    }
    return true;
}

wxPoint MainFrame::GetWindowCenterPosition()
{
    if (IsShown() && !IsIconized()) {
        const wxPoint position = GetPosition();
        const wxSize size = GetSize();
        return wxPoint(position.x + size.GetWidth() / 2, position.y + size.GetHeight() / 2);
    }
    return wxPoint(Global::ScreenWidth / 2, Global::ScreenHeight / 2);
}

int MainFrame::Message(const wxString& text, const wxString& word, long style, wxWindow* parent)
{
    return wxMessageBox(text, wxString::Format("%s: %s", Global::AppTitle, word), style, parent);
}

void MainFrame::QueueWelcomeDialog()
{
    GetEventHandler()->QueueEvent(new wxCommandEvent(EVT_WELCOME_DIALOG, wxID_ANY));
}

void MainFrame::HideDataOnPages()
{
    for (int i = 0; i < 4; ++i) {
        if (GetRecordPage(i) != nullptr)
            GetRecordPage(i)->HideData();
    }
}

// ---- opening the database ----

void MainFrame::OnConfigureDatabase(wxCommandEvent&)
{
    ConfigureDatabase();
}

void MainFrame::ConfigureDatabase()
{
    if (FindDatabase())
        LoadDatabase();
    else
        QueueWelcomeDialog();
}

bool MainFrame::FindDatabase()
{
    DatabaseLocation location;
    const bool found = FindDatabaseFile(Global::AppDataPath, Global::AppFileName, Global::AppFileExtension, location);
    Global::DatabaseFileName = location.fileName;
    Global::DatabasePath = location.path;
    return found;
}

wxString MainFrame::LoadResultMessage(int result, const wxString& databasePath, const wxString& dataPath)
{
    for (const auto& entry : loadMessages) {
        if (entry.result == result)
            return wxString::Format(entry.message, databasePath, dataPath);
    }
    return wxString::Format(openFailedMessage, databasePath, dataPath);
}

wxString MainFrame::OpenElsewhereMessage(const wxString& databasePath)
{
    return wxString::Format(openElsewhereMessage, databasePath);
}

void MainFrame::LoadDatabase()
{
    const int result = Database::Load(Global::DatabaseInstance, Global::DatabasePath);
    if (Global::DatabaseInstance != nullptr) {
        if (Global::DatabaseInstance->IsOpenElsewhere())
            Message(OpenElsewhereMessage(Global::DatabasePath), "Warning", wxOK | wxICON_EXCLAMATION, this);
        else if (Global::DatabaseInstance->IsReadOnly())
            Message(Database::ReadOnlyFileText(Global::DatabasePath), "Warning", wxOK | wxICON_EXCLAMATION, this);
        SignIn();
        return;
    }
    Message(LoadResultMessage(result, Global::DatabasePath, Global::AppDataPath), "Alert", wxOK | wxICON_ERROR, this);
    QueueWelcomeDialog();
}

void MainFrame::SignIn()
{
    // The notification-area menu and the launcher stay usable while the sign-in dialog is up: a
    // request to sign in (or into an account) then is this sign-in, not a second dialog.
    if (Global::DatabaseInstance == nullptr || signingIn)
        return;
    struct Flag {
        bool& flag;
        ~Flag() { flag = false; }
    } during{signingIn};
    signingIn = true;
    const wxSize size(450, 150);
    const wxPoint centre = GetWindowCenterPosition();
    int result;
    {
        SignInDialog dialog(nullptr, wxID_ANY, Global::AppTitle + ": Sign In",
                            wxPoint(centre.x - size.GetWidth() / 2, centre.y - size.GetHeight() / 2), size,
                            wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX, "SignIn");
        // Follows the main window: at start-up the window manager may frame it only after this
        // dialog appeared.
        WindowPlacement::CentreOn(&dialog, this, [this] { return GetWindowCenterPosition(); });
        result = dialog.ShowModal();
    }
    if (result == wxID_EXIT) {
        Close(true);
        return;
    }
    if (result != wxID_OK)
        return;
    if (Global::CloudInstance == nullptr)
        CloudConfigure();
    if (dataLoaded) {
        HideDataOnPages();
    } else {
        if (Global::SynchronizationLock->Lock() == wxMUTEX_NO_ERROR) {
            {
                // The four tables are decrypted together while the pages fill one after the other.
                Database::ListingPass lists(Global::DatabaseInstance);
                for (int i = 0; i < 4; ++i)
                    GetRecordPage(i)->LoadData();
            }
            // The pages now show the open database as it is: cloud updates made before apply no more.
            ++Global::OpenDatabaseGeneration;
            UpdateAccountViews();
            Global::SynchronizationLock->Unlock();
        }
        dataLoaded = true;
    }
    ToggleMenuItems(true);
    if (raiseLauncher && TouchScreenFrame::Instance != nullptr) {
        // The launcher comes to the front at the first sign-in of the run that has one.
        TouchScreenFrame::Instance->Raise();
        raiseLauncher = false;
    } else if (IsShown() && !IsIconized()) {
        Raise();
    }
}

void MainFrame::SignOut()
{
    if (!Global::CloudSynchronization_TryLock())
        return;
    // Nothing more is typed, or fetched, for a user who signed out.
    AutomaticSignIn::Stop(SignInStopBound);
    StopImageDownloads();
    if (Global::DatabaseInstance != nullptr)
        Global::DatabaseInstance->SignOut();
    ToggleMenuItems(false);
    HideDataOnPages();
    Global::CloudSynchronization_Unlock();
}

void MainFrame::ReleaseDatabase()
{
    StopImageDownloads();
    ItemDescriptorList empty;
    TaskBarIcon::UpdateMenu(&empty);
    TouchScreenFrame::Update(&empty);
    // A sign-in works on copies made when it started, never on the open database; it is stopped all
    // the same, as the records it came from go away.
    AutomaticSignIn::Stop(SignInStopBound);
    delete Global::DatabaseInstance;
    Global::DatabaseInstance = nullptr;
    ++Global::OpenDatabaseGeneration;
    for (int i = 0; i < 4; ++i)
        GetRecordPage(i)->UnloadData();
    dataLoaded = false;
}

void MainFrame::ShowWelcomeDialog(wxCommandEvent&)
{
    SignOut();
    ReleaseDatabase();
    SelectRibbonBarPage(ribbonPageAccounts);

    int result;
    {
        WelcomeDialog dialog(nullptr, wxID_ANY, Global::AppTitle + ": Welcome", wxDefaultPosition, wxSize(720, 480),
                             wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX, "Welcome");
        WindowPlacement::CentreOn(&dialog, WindowPlacement::ScreenCentre(this));
        result = dialog.ShowModal();
    }

    switch (result) {
    case ID_WELCOME_CREATE_DATABASE:
        if (FindDatabase()) {
            Message("Database already exists. Before you create a new database, we recommend that you backup "
                    "existing database.",
                    "Alert", wxOK | wxICON_EXCLAMATION, nullptr);
            if (Message("If you continue, the existing database will be kept in its folder under a new name "
                        "with the date and time, and a new, empty database will take its place.\n\n"
                        "Create a NEW database?",
                        "Create Database", wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, this) != wxYES) {
                QueueWelcomeDialog();
                return;
            }
        }
        if (Global::CloudDatabaseInstance != nullptr) {
            const wxString cloudName = Global::CloudDatabaseName;
            CloudRelease();
            CloudDatabaseRelease();
            if (Message("Cloud service contains existing database. You can leave it untouched or replace with newly "
                        "created database.\n\nReplace database in the cloud?",
                        "Replace Cloud Database", wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, this) == wxYES)
                wxRemoveFile(cloudName);
        } else {
            CloudRelease();
            CloudDatabaseRelease();
        }
        InitializeDatabase();
        return;

    case ID_WELCOME_LOAD_DATABASE:
        if (FindDatabase()) {
            LoadDatabase();
            return;
        }
        Message("Currently you don't have a database on this device. You can copy your database from desktop/laptop "
                "computer, mobile device or USB drive:\n\n1. Find Brimlock.edb file on another device or USB drive\n\n"
                "2. Copy the file to the same folder where the app resides. If the app is stored in 'Applications' "
                "on Mac OS X, then you have to copy the file to '/Users/<username>/Library/Application "
                "Support/Brimlock' folder\n\n3. Open 'Welcome' dialog and Select 'Load existing database'\n",
                "Info", wxOK | wxICON_INFORMATION, nullptr);
        QueueWelcomeDialog();
        return;

    case ID_WELCOME_LOAD_CLOUD_DATABASE:
        // Without a cloud worker there is nothing to download: say so before anything is deleted, so
        // that the local database is never removed for a service this edition does not have.
        CloudConfigure();
        if (Global::CloudInstance == nullptr) {
            Message(cloudNotSupportedMessage, "Info", wxOK | wxICON_INFORMATION, nullptr);
            QueueWelcomeDialog();
            return;
        }
        if (FindDatabase()) {
            if (Message("Database on the device already exists! If you continue, local database will be deleted and "
                        "the app will attempt to download database from the cloud.\n\nContinue?",
                        "Replace Database", wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, this) != wxYES ||
                Message("Delete database stored on the device?", "Delete Database",
                        wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, this) != wxYES) {
                QueueWelcomeDialog();
                return;
            }
            wxRemoveFile(Global::DatabasePath);
            if (FindDatabase())
                return;
        }
        {
            const wxLongLong deadline = wxGetLocalTimeMillis() + 30000;
            while (Global::CloudInstance != nullptr) {
                const bool available = Global::CloudInstance->IsCloudAvailable();
                if (available && Global::CloudDatabaseInstance != nullptr &&
                    wxFileName::FileExists(Global::DatabasePath)) {
                    LoadDatabase();
                    return;
                }
                wxYield();
                if (wxGetLocalTimeMillis() > deadline)
                    break;
                if (!available && Global::CloudInstance != nullptr)
                    Global::CloudInstance->SendCloudStatus(CloudStatusConnecting);
            }
        }
        Message("Currently you don't have a database in the Cloud or the Cloud is not accessible. You can sync your "
                "database from the Cloud:\n\n1. Connect device to the Internet through network cable, WiFi or "
                "Cellular network\n2. Open 'System Preferences -> iCloud' and set your iCloud account\n3. Set "
                "'Documents & Data' setting to 'On'\n4. Launch 'Brim Lock' app\n5. Open 'Welcome' dialog and Select "
                "'Load database from the Cloud'\n",
                "Info", wxOK | wxICON_INFORMATION, nullptr);
        QueueWelcomeDialog();
        return;

    default:
        Close(true);
        return;
    }
}

void MainFrame::InitializeDatabase()
{
    int result;
    {
        AdminDialog dialog(nullptr, wxID_ANY, Global::AppTitle + ": Database Initialization", wxDefaultPosition,
                           wxSize(660, 480), wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX, "DatabaseInitialization");
        WindowPlacement::CentreOn(&dialog, WindowPlacement::ScreenCentre(this));
        result = dialog.ShowModal();
    }
    if (result != wxID_OK) {
        QueueWelcomeDialog();
        return;
    }
    UpdateAccountViews();
    CloudConfigure();
    ToggleMenuItems(true);
    HideDataOnPages();
}

void MainFrame::OnSignIn(wxCommandEvent&)
{
    if (IsShown() && !Global::IsSignedIn())
        SignIn();
}

void MainFrame::OnSignOut(wxCommandEvent&)
{
    // The question holds the database for the download it asks about; the menus of the notification
    // area and of the window reach here while it waits.
    if (downloadQuestionOpen) {
        Message("Please answer the question about downloading icons and photos first, then sign out.", "Sign Out",
                wxOK | wxICON_INFORMATION, this);
        return;
    }
    if (LeaveEdits())
        SignOut();
}

void MainFrame::OnWelcome(wxCommandEvent&)
{
    if (Message("'Welcome' dialog will allow you to create a new database, load existing database from this Device "
                "or from the Cloud.\n\nShow 'Welcome' dialog?",
                "Show Welcome Dialog", wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, this) == wxYES &&
        LeaveEdits())
        QueueWelcomeDialog();
}

// ---- automatic web sign-in ----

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
            typesPassword = typesPassword || step.stroke == AutomaticSignIn::Stroke::PastePassword;
        if (request->account.automaticSignIn != wxT("0") && typesPassword)
            CryptoHelper::ReplaceString(request->password, Common::AccountPassword(request->account));
        const wxString address = Web::GetBrowserAddress(request->account.loginUrl);
        request->browserClass = DefaultHandlerWindowClass(address.BeforeFirst(':'));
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

// ---- cloud configuration ----

void MainFrame::CloudConfigure()
{
    CloudRelease();
    CloudDatabaseRelease();
    if (Global::SynchronizationLock->Lock() != wxMUTEX_NO_ERROR)
        return;
    Database* database = Global::DatabaseInstance;
    std::unique_ptr<Configuration> configuration;
    if (database != nullptr && database->IsSignedIn())
        configuration.reset(database->GetConfiguration());
    if (configuration) {
        const wxString& name = configuration->cloudServiceName;
        if (name != Global::CloudServiceName_Disabled && name != Global::CloudServiceName_Apple &&
            name != Global::CloudServiceName_Dropbox)
            database->UpdateConfiguration(Global::CloudServiceName_Default, configuration->cloudUserId,
                                          configuration->cloudPassword);
    }
    configuration.reset();
    Global::SynchronizationLock->Unlock();
}

void MainFrame::CloudRelease()
{
    if (Global::SynchronizationLock->Lock() != wxMUTEX_NO_ERROR)
        return;
    CloudBase* worker = Global::CloudInstance;
    if (worker != nullptr) {
        worker->Stop();
        worker->SetEventTarget(nullptr);
        CloudShellServices::ExchangeInstance(nullptr);
        // A step still running keeps its worker alive until its thread ends.
        CloudBase::Delete(worker);
    }
    Global::SynchronizationLock->Unlock();
}

void MainFrame::CloudDatabaseRelease()
{
    if (Global::SynchronizationLock->Lock() != wxMUTEX_NO_ERROR)
        return;
    delete Global::CloudDatabaseInstance;
    Global::CloudDatabaseInstance = nullptr;
    Global::CloudDatabaseName.clear();
    Global::SynchronizationLock->Unlock();
}

// ---- processing timer ----

void MainFrame::ProcessingTimer(wxTimerEvent&)
{
    CloudViewStep();
    Global::ProcessClipboardAutoClear();
}

// ---- shutdown ----

void MainFrame::ReleaseResources()
{
    Global::MainFrame = nullptr;
    // A running sign-in is stopped rather than waited for: it may wait a minute for the browser, and
    // it needs this thread for the clipboard. The lock goes only once no worker can use it any more.
    const bool stopped = AutomaticSignIn::Stop(SignInStopBound);
    if (Global::AutoSigninSync != nullptr && stopped && Global::AutoSigninSync->TryLock() == wxMUTEX_NO_ERROR) {
        Global::AutoSigninSync->Unlock();
        delete Global::AutoSigninSync;
        Global::AutoSigninSync = nullptr;
    }
    if (Global::Clipboard != nullptr) {
        // Empties the clipboard only while it holds this program's own text: another program's stays.
        Global::CopyToClipboard(Global::Clipboard, wxEmptyString);
        Global::Clipboard = nullptr;
    }
    if (Global::ProcessingTimer != nullptr) {
        Global::ProcessingTimer->Stop();
        delete Global::ProcessingTimer;
        Global::ProcessingTimer = nullptr;
    }
    // The workers end within moments once stopped, icon downloads included.
    AutomaticSignIn::Join(SignInStopBound);
    AutomaticSignIn::Release();
    TouchScreenFrame::Release();
    TaskBarIcon::Release();
}

bool MainFrame::Destroy()
{
    StopImageDownloads();
    // No cloud worker may report to a window that is gone.
    CloudRelease();
    CloudDatabaseRelease();
    ReleaseResources();
    const bool result = wxFrame::Destroy();
    if (wxTheApp != nullptr)
        wxTheApp->ExitMainLoop();
    return result;
}
