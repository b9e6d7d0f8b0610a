// The main window itself: building it with its menus, its ribbon and the four record pages, the status
// bar and the processing timer, switching and laying out the pages, showing and minimising the window.
// Its other concerns have files of their own: opendatabase.cpp (opening, creating and releasing the
// database, the welcome dialog), databasesignin.cpp (signing in and out), websignincommand.cpp (the
// automatic web sign-in), cloudsetup.cpp (the cloud worker's setup and release), shutdown.cpp (quitting
// and closing, what is released at exit), and the *commands.cpp files for the menus' commands.
#include "shell/mainframe.h"

#include <wx/gauge.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/ribbon/art.h>
#include <wx/ribbon/bar.h>
#include <wx/ribbon/page.h>
#include <wx/statusbr.h>

#include <algorithm>
#include <cstdlib>

#include "core/app/global.h"
#include "controls/fittingstatusbar.h"
#include "controls/placement.h"
#include "controls/statusline.h"
#include "shell/accountrowscopy.h"
#include "shell/closing.h"
#include "shell/cloud/cloudbase.h"
#include "shell/taskbaricon.h"
#include "shell/launcher/touchscreen.h"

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
    {5, 10009, "&Settings", "App Settings: when the database was saved; no cloud service in this edition"},
    // No online help items: this edition has no web site to point at; the help is the README beside
    // the program.
    {6, ID_SHOW_WELCOME_DIALOG, "Show &Welcome Dialog", "Create a new database or load the existing one"},
    {6, wxID_ABOUT, "&About...\tF1", "Show about dialog"},
};

wxString Expand(const char* text)
{
    wxString s(text);
    s.Replace("{title}", Global::AppTitle);
    s.Replace("{home}", Global::UrlHome);
    return s;
}

// A height within the ribbon bar's tab strip, where the bar takes a press as a tab's.
const int TabPressHeight = 4;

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
    StatusLine::Show(this, wxString::Format("Welcome to %s!", Global::AppTitle), StatusLine::UntilNextAction);
    gauge = new wxGauge(statusBar, wxID_ANY, 100, wxPoint(450, 2), wxSize(100, statusBar->GetSize().GetHeight() - 6),
                        wxGA_SMOOTH, wxDefaultValidator, "gauge");
    gauge->Hide();
    // The gauge stands at the start of the field of the download's progress, the text after it: where
    // the first field's text grows, it never runs under the gauge.
    if (auto* fitting = dynamic_cast<FittingStatusBar*>(statusBar))
        fitting->PlaceAtStart(1, gauge);

    dataLoaded = false;
    raiseLauncher = true;
    cloudViewLock = new wxMutex();
    Global::ProcessingTimer = new wxTimer(this, ID_PROCESSING_TIMER);
    closeRequestTimer.SetOwner(this);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { OnCloseRequest(); }, closeRequestTimer.GetId());
    signOutTimer.SetOwner(this);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { RequestSignOut(); }, signOutTimer.GetId());
    Closing::RouteCloseRequests(this, [this] { OnCloseRequest(); });
    Bind(wxEVT_ACTIVATE, &MainFrame::OnActivateWindow, this);
    Bind(wxEVT_IDLE, &MainFrame::OnIdleTellFileChange, this);
    Bind(wxEVT_IDLE, &MainFrame::OnIdleEmptyPages, this);
    Bind(wxEVT_IDLE, &MainFrame::OnIdleCopyAccountRows, this);
    srand(static_cast<unsigned>(Global::GenerateRandomSeed()));
}

wxStatusBar* MainFrame::OnCreateStatusBar(int number, long style, wxWindowID id, const wxString& name)
{
    auto* bar = new FittingStatusBar(this, id, style, name);
    bar->SetFieldsCount(number);
    return bar;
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
    // A copy being made of an earlier list is of no use any more (and goes wiped).
    accountRowsMaking.reset();
    // One copy of the rows' texts for both: each reads only what it shows, when it shows it (the menu
    // when it pops up, the launcher the buttons in view). A few rows are copied at once, and no rows
    // (a sign-out) take the old accounts off both at once.
    ItemDescriptorList* rows = pageAccounts != nullptr ? pageAccounts->GetRecords() : nullptr;
    // Signed out, the page's rows may still be on their way out (the sign-out empties a page in later
    // turns of the loop): both get only the row without an account, at once.
    ItemDescriptorList withoutAccounts;
    if (!Global::IsSignedIn() && rows != nullptr && rows->size() > 1) {
        withoutAccounts.push_back(rows->front());
        rows = &withoutAccounts;
    }
    if (rows == nullptr || rows->size() < AccountRowsCopy::SlicedFrom) {
        std::shared_ptr<const AccountRowsCopy> copy = AccountRowsCopy::Of(rows);
        TaskBarIcon::UpdateMenu(copy, rows);
        TouchScreenFrame::Update(copy);
        AccountRowsCopy::LetGo(copy);
        return;
    }
    // Many rows are copied a slice at a time between the window's other events (OnIdleCopyAccountRows).
    accountRowsMaking = std::make_unique<AccountRowsCopy::Making>(rows);
    wxWakeUpIdle();
}

void MainFrame::OnIdleCopyAccountRows(wxIdleEvent& event)
{
    event.Skip();
    if (!accountRowsMaking)
        return;
    // A sign-out since the copy began: the menu and the launcher got what they show at the sign-out,
    // nothing of the rows may reach them afterwards.
    if (!Global::IsSignedIn()) {
        accountRowsMaking.reset();
        return;
    }
    ItemDescriptorList* rows = pageAccounts != nullptr ? pageAccounts->GetRecords() : nullptr;
    switch (accountRowsMaking->Step(rows, AccountRowsCopy::SliceNanos)) {
    case AccountRowsCopy::Making::More:
        event.RequestMore();
        return;
    case AccountRowsCopy::Making::Changed:
        // The rows changed without a word to the views (nothing was read of them): copied again as
        // they are now.
        UpdateAccountViews();
        if (accountRowsMaking)
            event.RequestMore();
        return;
    case AccountRowsCopy::Making::Done:
        break;
    }
    std::shared_ptr<const AccountRowsCopy> copy = accountRowsMaking->Take();
    accountRowsMaking.reset();
    // The rows are those the copy was made of: the menu takes their icons.
    TaskBarIcon::UpdateMenu(copy, rows);
    TouchScreenFrame::Update(copy);
    AccountRowsCopy::LetGo(copy);
}

bool MainFrame::OtherAccountAt(size_t position, const AccountRowsCopy& copy) const
{
    const ItemDescriptorList* rows = pageAccounts != nullptr ? pageAccounts->GetRecords() : nullptr;
    const ItemDescriptor* row = rows != nullptr ? rows->Item(position) : nullptr;
    return row != nullptr && !copy.RowIs(position, *row);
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
        if (GetRibbonPage(i) == event.GetPage())
            FinishEmptyingPage(i);
    }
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

void MainFrame::HideDataOnPages()
{
    FinishEmptyingPages();
    for (int i = 0; i < 4; ++i) {
        if (GetRecordPage(i) != nullptr)
            GetRecordPage(i)->HideData();
    }
}

// ---- processing timer ----

void MainFrame::ProcessingTimer(wxTimerEvent&)
{
    CloudViewStep();
    Global::ProcessClipboardAutoClear();
}
