#ifndef BRIMLOCK_PAGES_RECORDPAGE_H
#define BRIMLOCK_PAGES_RECORDPAGE_H

// The lifecycle that the four record pages share: filling the rows from the open database and
// emptying them again, selecting a row and showing its record, the three edit modes, and adding,
// editing and deleting through a saved clone of the open database under the synchronisation lock.
//
// RecordPage is what the main window drives on every page alike. RecordPageOf<T> holds the protocol
// once for a record type T; a page derives from it and supplies only its form, the mapping between
// form and record, its validation and its texts (the hooks below), plus the page facts table.
//
// Positions: row 0 is the HideDataRow, without a record. The record list holds one record per slot
// of the database table, in table order, so a record's list position is its slot index; every
// single-record database call passes that position. The records in the list stay shredded: an
// operation that needs a record's values reloads it by position and shreds it again before it
// returns.
//
// Written in one file per concern: recordpage.cpp (construction, Init, the edit modes),
// recordpage_rows.cpp (the record list, its rows, selection), recordpage_editing.cpp (add, edit, save
// through a clone, delete), recordpage_form.cpp (the form's common parts and text fields),
// recordpage_storedtext.cpp (stored texts in inputs, typing limits), recordpage_images.cpp (the
// pictures download) and recordpage_cloud.cpp (changes found by cloud synchronisation).

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include <wx/bitmap.h>
#include <wx/datetime.h>
#include <wx/string.h>

#include "controls/itemdescriptor.h"
#include "controls/panelrecordview.h"
#include "core/records/account.h"
#include "core/records/contact.h"
#include "core/store/database.h"
#include "core/records/financial.h"
#include "core/records/product.h"
#include "web/cache/downloadsession.h"

class CloudDataObject;
class WebBatch;
class wxClipboardTextEvent;

// Sent up from a record page (it rises to the main window) after a saved add, edit or delete of
// its records; the event object is the page.
wxDECLARE_EVENT(EVT_RECORDS_CHANGED, wxCommandEvent);
class wxButton;
class wxStaticText;
class wxTextCtrl;

// What tells one record page from another besides its form (the per-page facts table).
struct RecordPageFacts {
    int addId, editId, saveId, cancelId;
    const char* addName;   // window names of the Add and Edit buttons
    const char* editName;
    int imageWidth;        // row picture width
    const wxBitmap* rowBitmap;
    const wxBitmap* rowSelectedBitmap;
    int addFocusId;            // the input that takes the focus on add
    const char* notebookName;  // the notebook shown at its first page on add; null for none
    const char* deleteWord;    // the record named in the delete question
    const char* addRefusedText;
};

// What one record's pictures need, read from the decrypted record: the addresses whose site icons
// are fetched (Web::DownloadIcons of each pair, in order), the contact's photo, and the field the row
// icon is loaded from. Its texts are record data: they are shredded when it goes.
struct ImageRequest {
    bool present = false;  // false for a position without a record
    const void* record = nullptr;  // the record object read, compared, never followed
    wxString iconSource;
    std::vector<std::pair<wxString, wxString>> icons;
    wxString photoUrl;
    wxString contactId;
    unsigned long photoMark = 0;  // Web::PhotoMark when the address was read

    ImageRequest() = default;
    ImageRequest(ImageRequest&&) = default;
    ImageRequest& operator=(ImageRequest&&) = default;
    ImageRequest(const ImageRequest&) = delete;
    ImageRequest& operator=(const ImageRequest&) = delete;
    ~ImageRequest();
};

class RecordPage : public PanelRecordView {
public:
    RecordPage(const RecordPageFacts& facts, wxWindow* parent, int id, const wxPoint& pos, const wxSize& size,
               long style, const wxString& name);
    ~RecordPage() override;

    // Builds the table's row layout and the page's form, then leaves only the HideDataRow, an empty
    // form, view mode and the selection enabled.
    bool Init() override;

    // ---- the record page operations (the main window calls them on every page) ----
    // Fills the record list and the rows from the open database. The caller holds the
    // synchronisation lock at sign-in.
    virtual void LoadData() = 0;
    // Drops every record and row but the HideDataRow.
    virtual void UnloadData() = 0;
    // LoadData after a large change of the open database (an import), with the window answering all
    // along: the records are decrypted, and their rows made and sorted, on workers behind a progress
    // window (the other windows disabled meanwhile, as under a modal dialog), and the rows go into the
    // list and the table on the main thread in slices of a few milliseconds of its time each. Returns
    // once the rows are listed. The caller holds the synchronisation lock.
    void Refill();
    // Shreds and forgets the shown record, empties the form, view mode; the rows stay.
    virtual void HideData() = 0;
    // Applies one change found by cloud synchronisation; true when the open database was changed in
    // place and needs saving.
    virtual bool CloudUpdate(CloudDataObject* change) = 0;
    virtual void CloudUpdateComplete() = 0;
    // Stores the mode and sets the controls for it: the common rules here, the form's in ApplyEditMode.
    virtual void SetEditMode(EditMode mode);
    // Shows the current record (reloaded by position, then shredded again) or empties the form.
    virtual void LoadControls() = 0;
    // Trims the inputs and marks missing required ones; true when the form may be saved.
    virtual bool ValidateInput() = 0;

    virtual bool HasCurrentRecord() const = 0;
    int GetEditMode() const { return editMode; }

    // ---- records that did not read ----
    // A record whose slot did not decrypt, or whose text did not decode, is shown in words in its row
    // and the form's header; nothing is copied, shown, typed or exported from its empty stand-in.
    static const wxString UnreadableText;      // the whole reason, as the refusals give it
    static const wxString UnreadableTitle;     // its row's title and the form's header
    static const wxString UnreadableSubtitle;  // its row's subtitle and the header's second line
    // The export's refusal while a record of the page does not read.
    static const wxString UnreadableExportText;
    // True when the shown record did not read.
    virtual bool ShowsUnreadableRecord() const = 0;
    // True, after telling the user why, when the shown record did not read: the action asked for
    // (a copy, Show Password, an edit) is refused and nothing else changes.
    bool RefuseUnreadable();

    // Before something ends an add or an edit (the exit, closing the main window, signing out): asks
    // whether to save. Yes saves, No drops what was typed; true once the page is out of add and edit
    // mode (at once when it was not in one). Cancel, or a save that was refused or failed, keeps the
    // edit: false.
    bool LeaveEdit();
    static const wxString SaveChangesQuestion;

    // ---- the pictures of every record (the main window's "Download Icons and Photos") ----
    // Reads what every record's pictures need, each record decrypted by position and shredded again
    // at once; the caller holds the synchronisation lock. Returns the number of positions.
    virtual size_t PrepareImageDownload() = 0;
    // Of the positions read, the records that name an address to fetch pictures from.
    size_t ImageRecordsToFetch() const;
    // Fetches what was read, many at a time on worker threads (the window stays responsive), and
    // shows the pictures in the rows and the form on the main thread as they arrive. progress runs on
    // the main thread once per position (also one without a record), finished once at the end, also
    // when the download was stopped. What came of it is counted in the session, which the four pages
    // of one download share (a site is counted once, whichever pages name it). False when a download
    // runs already.
    bool StartImageDownload(std::shared_ptr<DownloadSession> session, std::function<void()> progress,
                            std::function<void()> finished);
    // The same in a session of the page's own.
    bool StartImageDownload(std::function<void()> progress, std::function<void()> finished);
    // Both steps at once.
    bool DownloadAllImages(std::function<void()> progress, std::function<void()> finished);
    // Stops a running download: nothing more is shown, stored or reported, and finished runs now.
    void StopImageDownload();
    bool IsDownloadingImages() const { return imageBatch != nullptr; }
    // What the last download came to, by record and by site (DownloadSession::Tally).
    using ImageTally = DownloadSession::Tally;
    ImageTally GetImageTally() const;
    // The words for a tally: "3 of 7 records downloaded; 4 sites did not answer".
    static wxString DescribeImageTally(const ImageTally& tally);

    // The texts of the HideDataRow.
    static const wxString HideDataTitle;
    static const wxString HideDataSubtitle;
    // What the list shows while nobody is signed in.
    static const wxString SignedOutNotice;
    // The alert when the database copy cannot be written, naming the folder that needs permission.
    static wxString SaveFailedText();
    // The alert for a save that gave the result (DatabaseSaveResult): SaveFailedText for a write that
    // failed, its own text when the database is open in another program or was changed by one.
    static wxString SaveFailedText(int saveResult);
    static const wxString SaveOpenElsewhereText;
    static const wxString SaveChangedElsewhereText;
    // Saves a changed copy of the database; when its file is gone, asks whether to write it again at
    // its place and does so only on Yes. True when saved (DatabaseSave_SavedUnsynced included).
    static bool SaveCopy(Database& copy);
    // After a save that went through: the warning when its folder could not be synced.
    static void TellSaveWarning(const Database& copy);
    // What the status bar says once a change is in the saved database ("Account "bank.example.org"
    // added and saved"); title is the record's row title, shortened in its middle past 48 characters.
    enum Change { ChangeAdded, ChangeSaved, ChangeDeleted };
    wxString ChangeSavedText(Change change, const wxString& title) const;
    // The alert when an edited record does not fit the database any more.
    static const wxString UpdateRefusedText;
    // The alert when a new record does not fit the database (too long once encoded).
    static const wxString AddTooLongText;
    // The question before a delete.
    wxString DeleteQuestion() const;
    // "%Y-%m-%dT%H:%M:%S" of a moment, written in UTC: the record's time-stamp form.
    static wxString FormatTimeStamp(const wxDateTime& moment);
    // Reads a record time stamp (UTC) into moment; false, and moment unchanged, unless the whole
    // text is one.
    static bool ReadTimeStamp(const wxString& stamp, wxDateTime& moment);

protected:
    // ---- what each page supplies ----
    // Creates the form's controls (the helpers below give the parts every page has alike).
    virtual void CreateForm() = 0;
    // The form's own rules for a mode, after the common ones.
    virtual void ApplyEditMode(EditMode) {}
    // The page's last word before a save, once the input was found complete and before the lock is
    // taken: a question about what the save would change. False keeps the form in its mode as it is,
    // and nothing is saved.
    virtual bool ConfirmSave() { return true; }

    // Keeps Add and Edit at the right edge and Save and Cancel at the bottom right of the client area
    // the page really has, the buttons placed from the right edge at their distance from it (see
    // KeepButtonsAtRightEdge), and a notebook of tabs as wide as the page less 340 and clear of Save
    // and Cancel; a page with more such controls extends it.
    void LayoutClientArea() override;

    // Where Add, Edit, Save and Cancel stand in the current client area.
    wxPoint AddButtonPosition() const;
    wxPoint EditButtonPosition() const;
    wxPoint SaveButtonPosition() const;
    wxPoint CancelButtonPosition() const;

    // ---- form helpers ----
    // "Label_Title" and "Label_Subtitle".
    void CreateHeader();
    // Add and Edit at the top right, bound to OnAddRecord and OnEditRecord.
    void CreateAddEditButtons();
    // Save and Cancel at the bottom right, bound to OnSave and OnCancel.
    void CreateSaveCancelButtons();
    // The form's controls are children of the page unless a parent (a notebook tab) is given.
    wxStaticText* CreateLabel(const wxString& name, const wxString& text, const wxPoint& pos,
                              const wxSize& size = wxSize(160, 22), wxWindow* parent = nullptr);
    // A single-line text input that the common mode rules make editable and colour.
    wxTextCtrl* CreateTextInput(const wxString& name, int id, const wxPoint& pos, const wxSize& size,
                                unsigned long maxLength, wxWindow* parent = nullptr);
    // Hands another input to the common mode rules (text inputs become read-only, others disabled).
    void RegisterInput(wxWindow* input);
    // Trims the registered text inputs the user changed, at both ends, and writes them back without a
    // text event (they stay marked as changed). Untouched inputs and secrets are left as they are.
    void TrimTextInputs();

    // ---- stored values in inputs ----
    // The toolkit empties a text input that is given a text longer than its maximum length, and a
    // form that saved that would erase the stored value. So a typing limit restrains typing only: a
    // stored text is shown whole, with its beginning in view, and saved unchanged unless edited.
    // Sets an input's typing limit (0: none); CreateTextInput sets it for its inputs. A paste longer
    // than the input still takes (which the toolkit would drop whole) puts in what fits and says so
    // in the status bar, and so does any other insertion the limit drops.
    void SetTypingLimit(wxTextCtrl* input, unsigned long maxLength);
    // Shows a stored text whole and marks the input unchanged.
    void ShowStoredText(wxTextCtrl* input, const wxString& text);
    // The text to store for an input: the stored text while the user has not changed the input,
    // otherwise what the input holds.
    static wxString ReadBackText(const wxTextCtrl* input, const wxString& stored);
    // Marks an input that holds a secret (a password, a key): blanks at either end are legal there,
    // so trimming leaves it exactly as typed.
    void KeepUntrimmed(wxTextCtrl* input);
    // Gives a required input the edit or the error background; true when it is not empty.
    bool CheckRequired(wxTextCtrl* input);
    void ShowHeader(const wxString& title, const wxString& subtitle);
    // "Label_LastDate" and the "LastUpdate" box under the form, never editable.
    void CreateLastUpdateField();
    // Shows a record's time stamp in local time ("%x, %X") in a box and keeps the moment; an
    // unreadable or missing one leaves the box empty and keeps now.
    void ShowTimeStamp(wxTextCtrl* box, const wxString& stamp, wxDateTime& moment);
    // The same for "LastUpdate" and shownUpdateTime.
    void ShowLastUpdate(const wxString& stamp);
    // A message box captioned with the application title and word.
    static int Tell(const wxString& text, const wxString& word, long style);

    // Shows the pictures fetched for the record at a position (main thread).
    virtual void ShowDownloadedImages(size_t position, const ImageRequest& request) = 0;
    // Ends a download without telling anyone (the page goes away).
    void DropImageDownload();
    // Pictures decoded after they were asked for (PictureCache's promises) take their promises'
    // places in the rows and in the form's pictures and buttons; a page adds the pictures it keeps
    // elsewhere.
    virtual void RenewPictures();
    // Renews the pictures of a window and its children: static pictures and buttons.
    static void RenewWindowPictures(wxWindow* window);

    // Set while LoadData runs for Refill.
    bool refilling = false;

    // What PrepareImageDownload read, by position.
    std::vector<ImageRequest> imageRequests;
    // Counts changes of the record list (loads, saves, deletes, cloud changes): pictures fetched for
    // positions read before a change are not shown, as the positions may stand for other records.
    unsigned recordListVersion = 0;
    unsigned preparedListVersion = 0;

    // The form's buttons that stand at most 270 pixels from the right edge of the page or of a notebook's
    // tab (Copy, Call, Send Email, Generate...) keep that distance when the page or the tab gets another
    // width later (a window manager's frame leaving the window less room than the form was built in).
    // Called once the form is built.
    void KeepButtonsAtRightEdge();

    const RecordPageFacts facts;
    // Set by a cloud update that removed the shown record; cleared when editing starts.
    volatile bool recordChangedByCloud;
    wxStaticText* titleLabel;
    wxStaticText* subtitleLabel;
    wxTextCtrl* lastUpdateBox;
    wxDateTime shownUpdateTime;  // of the shown or saved record
    std::vector<wxWindow*> inputs;
    std::map<wxTextCtrl*, unsigned long> typingLimits;
    // The limit each input has in the toolkit now (none while it shows a longer stored text).
    std::map<wxTextCtrl*, unsigned long> appliedLimits;
    std::set<wxTextCtrl*> untrimmed;

private:
    // Moves the buttons kept at the right edge of parent (the page or a tab) by its change of width, and
    // widens or narrows by as much a field that reaches up to one of them on its row.
    void FollowRightEdge(wxWindow* parent);

    // The buttons kept at a parent's right edge, and the width they were placed for.
    struct RightEdgeButtons {
        int width;
        std::vector<wxWindow*> buttons;
    };
    std::map<wxWindow*, RightEdgeButtons> rightEdgeButtons;

    void ApplyLimit(wxTextCtrl* input, unsigned long maxLength);
    void OnPasteIntoLimitedInput(wxClipboardTextEvent& event);
    void OnLimitReached(wxCommandEvent& event);
    // A remark in the main window's status bar (a message box where there is none).
    void Remark(const wxString& text);

    void ImageArrived(unsigned download, size_t position);
    void ImagesDone(unsigned download);

    std::unique_ptr<WebBatch> imageBatch;
    unsigned imageDownload = 0;  // the running download's number; callbacks of others are dropped
    std::function<void()> imageProgress;
    std::function<void()> imagesFinished;
    // What the last download came to, written by its workers.
    std::shared_ptr<DownloadSession> imageSession;

    // Runs RenewPictures whenever decoded pictures arrive, for the page's whole life.
    class PictureRenewal {
    public:
        explicit PictureRenewal(RecordPage* page);
        ~PictureRenewal();
        PictureRenewal(const PictureRenewal&) = delete;
        PictureRenewal& operator=(const PictureRenewal&) = delete;

    private:
        int handler;
    };
    PictureRenewal pictureRenewal{this};
};

// The database operations of each record kind, so the lifecycle is written once for all four.
template <class T>
struct RecordKind;

template <>
struct RecordKind<Account> {
    using List = AccountList;
    static List* GetList(Database& d) { return d.GetAccountList(); }
    static void Load(Database& d, int i, Account* r) { d.LoadAccount(i, r); }
    static int Add(Database& d, Account* r) { return d.AddAccount(r); }
    static int Update(Database& d, Account* r, int i) { return d.UpdateAccount(r, i); }
    static void Remove(Database& d, int i) { d.RemoveAccount(i); }
    static const wxString& IconSource(const Account& r) { return r.provider; }
};

template <>
struct RecordKind<Contact> {
    using List = ContactList;
    static List* GetList(Database& d) { return d.GetContactList(); }
    static void Load(Database& d, int i, Contact* r) { d.LoadContact(i, r); }
    static int Add(Database& d, Contact* r) { return d.AddContact(r); }
    static int Update(Database& d, Contact* r, int i) { return d.UpdateContact(r, i); }
    static void Remove(Database& d, int i) { d.RemoveContact(i); }
    static const wxString& IconSource(const Contact& r) { return r.webSite; }
};

template <>
struct RecordKind<Financial> {
    using List = FinancialList;
    static List* GetList(Database& d) { return d.GetFinancialList(); }
    static void Load(Database& d, int i, Financial* r) { d.LoadFinancial(i, r); }
    static int Add(Database& d, Financial* r) { return d.AddFinancial(r); }
    static int Update(Database& d, Financial* r, int i) { return d.UpdateFinancial(r, i); }
    static void Remove(Database& d, int i) { d.RemoveFinancial(i); }
    static const wxString& IconSource(const Financial& r) { return r.webSite; }
};

template <>
struct RecordKind<Product> {
    using List = ProductList;
    static List* GetList(Database& d) { return d.GetProductList(); }
    static void Load(Database& d, int i, Product* r) { d.LoadProduct(i, r); }
    static int Add(Database& d, Product* r) { return d.AddProduct(r); }
    static int Update(Database& d, Product* r, int i) { return d.UpdateProduct(r, i); }
    static void Remove(Database& d, int i) { d.RemoveProduct(i); }
    static const wxString& IconSource(const Product& r) { return r.webSite; }
};

template <class T>
class RecordPageOf : public RecordPage {
public:
    using List = typename RecordKind<T>::List;

    RecordPageOf(const RecordPageFacts& facts, wxWindow* parent, int id, const wxPoint& pos, const wxSize& size,
                 long style, const wxString& name);
    ~RecordPageOf() override;
    // Releases the record list with its records, then the window.
    bool Destroy() override;

    void LoadData() override;
    void UnloadData() override;
    void HideData() override;
    bool CloudUpdate(CloudDataObject* change) override;
    void CloudUpdateComplete() override;
    void LoadControls() override;
    bool HasCurrentRecord() const override { return currentRecord != nullptr; }
    bool ShowsUnreadableRecord() const override { return currentRecord != nullptr && currentRecord->unreadable; }
    // True when a record of the list did not read (the list keeps the mark while it is shredded).
    bool HoldsUnreadableRecord() const;
    // Refuses an export of the page's records, telling the user why, while one of them did not read.
    bool RefuseUnreadableExport();

    void OnAddRecord(wxCommandEvent& event) override;
    void OnEditRecord(wxCommandEvent& event) override;
    void OnDeleteRecord(wxCommandEvent& event) override;
    void OnRecordSelectorChanged(wxCommandEvent& event) override;
    void OnSave(wxCommandEvent& event) override;
    void OnCancel(wxCommandEvent& event) override;

    // Refills a record of the list from the open database in place; shredding it again is the
    // caller's business.
    virtual void LoadObject(T* record);
    size_t PrepareImageDownload() override;
    // Trims the text inputs; true when no required text field is empty (those get the error colour).
    bool ValidateInput() override;
    // The row's texts and record from a record; the HideDataRow's for null.
    virtual void UpdateItemDescriptor(ItemDescriptor* row, T* record);

    // The record list (owned by the page) and the shown record (an element of it, or null).
    List* GetRecordList() { return recordList; }
    T* GetCurrentRecord() { return currentRecord; }

protected:
    // A text input that shows and stores one text field of the record as it is.
    struct TextField {
        const char* name;  // window name; its label is "Label_" + name at x 340
        int id;
        const char* label;
        wxPoint pos;
        wxSize size;
        unsigned long maxLength;
        wxString T::*field;
        bool required;
    };

    // ---- what each page supplies ----
    // The row's title, subtitle, their prefix and suffix, and group for a record.
    virtual void DescribeRecord(ItemDescriptor* row, T* record) = 0;
    // Fills the form from a decrypted record; null empties it. By default the text fields.
    virtual void FillForm(T* record);
    // A new record from the form. stored is the record being edited, refilled from the database,
    // or null when adding; savedAt is the moment of the save. By default a copy of stored with the
    // text fields the user changed taken from the form and the last update stamped with savedAt, so
    // fields the form does not show, and stored texts it cannot show exactly, are kept.
    virtual T* BuildRecord(T* stored, const wxDateTime& savedAt);

    // Creates a label and a text input for each field, in order.
    void CreateTextFields(const TextField* fields, size_t count);
    // Makes an input the form shows and stores one text field through (by the default FillForm,
    // BuildRecord and ValidateInput), for inputs placed otherwise than CreateTextFields places them.
    void BindTextField(wxTextCtrl* input, wxString T::*field, bool required);

    // ---- optional hooks ----
    // The cached small (24 x 24) icon of the site a record's icon field names, for its row; the
    // transparent picture when none is cached.
    virtual wxBitmap LoadRowIcon(const wxString& source);
    // The cached large (32 x 32) site icon of an address, for the form's header picture and go-to
    // buttons; the transparent picture when none is cached.
    virtual wxBitmap LoadLargeIcon(const wxString& source);
    // A row's icon and picture: the row icon for both by default. newRow is false for the row of a
    // saved edit.
    virtual void SetRowPictures(ItemDescriptor* row, T* record, bool newRow);
    // Each record as LoadData turns it into a row (decrypted).
    virtual void RecordLoaded(T*) {}
    // What a decrypted record's pictures need (PrepareImageDownload); by default the icons of the
    // record's icon field.
    virtual void ReadImageRequest(T* record, ImageRequest& request);
    // The shown record's pictures in the form after a download (its row icon is in rowIcon).
    virtual void ShowCurrentRecordImages(const ImageRequest&) {}
    void ShowDownloadedImages(size_t position, const ImageRequest& request) override;
    // After a successful save, with the saved record still decrypted: header picture, links.
    virtual void RecordSaved(T*) {}
    // After a saved add, edit or delete.
    virtual void RecordsChanged() {}
    // Before the database copy without the record is made (the record is shredded).
    virtual void RecordRemoving(int, T*) {}
    // After the record's removal was saved, before the record is deleted.
    virtual void RecordRemoved(T*) {}
    // Drops the form's working values (caches, shown secrets) on cancel and hide.
    virtual void DropWorkingValues() {}
    // The rows, the form and the row icon kept for the form.
    void RenewPictures() override;

    // The record's position in the list (its table slot), -1 when absent.
    int PositionOf(T* record) const;
    // A new row for a record (its texts, id, width and pictures).
    ItemDescriptor* NewRow(T* record, int id);

    List* recordList;
    T* currentRecord;
    wxBitmap rowIcon;

private:
    struct BoundField {
        wxTextCtrl* input;
        wxString T::*field;
        bool required;
    };
    std::vector<BoundField> textFields;

    void DeleteRecords();
    // The save protocol after the lock is taken; the lock is released on every path.
    void SaveLocked();
};

extern template class RecordPageOf<Account>;
extern template class RecordPageOf<Contact>;
extern template class RecordPageOf<Financial>;
extern template class RecordPageOf<Product>;

#endif
