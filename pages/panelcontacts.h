#ifndef BRIMLOCK_PAGES_PANELCONTACTS_H
#define BRIMLOCK_PAGES_PANELCONTACTS_H

#include <climits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <wx/bitmap.h>

#include "pages/photothumbnails.h"
#include "pages/recordactions.h"
#include "pages/recordpage.h"

class HyperlinkCtrl;
class WebBatch;
class wxCheckBox;
class wxComboBox;
class wxDateEvent;
class wxDatePickerCtrl;
class wxDropFilesEvent;
class wxNotebook;
class wxPanel;
class wxStaticBitmap;

// The "Contacts" page: the list of contacts beside the contact form, with the contact group, the
// birth date, the photo (downloaded from its address or dropped onto the form) and three tabs of
// phones, e-mail, web addresses and the postal address.
//
// Every contact has a number, its ContactId ("%06d"), which names its photo file in the photo folder;
// a new contact gets the highest number of the page plus one. The rows show each contact's photo as
// a thumbnail, made on worker threads after the rows are shown.
class PanelContacts : public RecordPageOf<Contact> {
public:
    PanelContacts(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style, const wxString& name);
    ~PanelContacts() override;
    bool Destroy() override;

    ContactList* GetContactList() { return recordList; }
    Contact* GetCurrentContact() { return currentRecord; }

    void LoadData() override;
    void UnloadData() override;
    // Applies one change found by cloud synchronisation. Added and changed contacts become rows; an
    // added contact whose number is not above the page's highest gets the next one, written into the
    // open database in place: only then the result is true (the open database needs saving).
    bool CloudUpdate(CloudDataObject* change) override;
    bool ValidateInput() override;

    // Shows or hides the job-title and organisation rows and relabels them, and the work e-mail label,
    // for the group typed or picked in "ContactGroup".
    void UpdateContactGroupControls();
    // The links' addresses and labels and the go-to buttons' site icons from a contact; for null the
    // links are emptied and the buttons show the row icon.
    void UpdateHyperlinkControls(Contact* contact);
    // Appends a group to the group choice unless one equal to it, ignoring case and blanks at either
    // end, is there; an empty one is not offered.
    void AddGroup(const wxString& group);

    // The number a ContactId stands for: its digits read as a decimal number, at most INT_MAX (longer
    // numbers saturate, never wrap); 0 for an id that is not all digits.
    static int ReadContactId(const wxString& contactId);
    // The ContactId a new contact gets now.
    wxString NextContactId() const;
    int GetHighestContactId() const { return highestContactId; }
    const wxString& GetCurrentContactId() const { return currentContactId; }
    bool IsPhotoLoaded() const { return photoLoaded; }
    // True while the shown contact's photo is decoded on a worker (whether it shows is not known yet).
    bool IsPhotoPending() const { return photoPending; }
    const wxBitmap& GetPhoto() const { return photo; }
    // True while row thumbnails, photo downloads, dropped files or the shown photo's decode are still
    // under way.
    bool BusyWithPhotos();
    PhotoThumbnails& GetThumbnails() { return *thumbnails; }

    // What "CopyWholeAddress" copies: the name, the job title and the organisation, the address lines,
    // then city, state and postal code, then the country, each line ended by CR LF.
    wxString WholeAddress();

    // Controls that share a window name with another one, for those who cannot find them by name:
    // the job-title label ("Label_Title", like the header's title), and the go-to button and the link
    // of online-presence row n = 1 to 6 ("GotoUrl" + n, both, with one id).
    wxStaticText* GetJobTitleLabel() const { return jobTitleLabel; }
    wxButton* GetGotoButton(int n) const { return n >= 1 && n <= 6 ? gotoButtons[n - 1] : nullptr; }
    HyperlinkCtrl* GetGotoLink(int n) const { return n >= 1 && n <= 6 ? links[n + 1] : nullptr; }

    // Handlers, public for the tests that send their events.
    void OnContactGroupChanged(wxCommandEvent& event);
    void OnCheckboxBirthDateChanged(wxCommandEvent& event);
    // "Download": fetches the shown contact's photo from its address on a worker thread, unless the
    // contact has a photo; the photo and the row's thumbnail show when it arrives.
    void OnLoadPhoto(wxCommandEvent& event);
    // A file dropped onto the photo area becomes the shown contact's photo, unless it has one.
    void OnDropFiles(wxDropFilesEvent& event);

    // The import and export commands (pages/importexport.cpp): true when records were imported (the
    // rows are then reloaded) or a file was written. Imported contacts are numbered after the page's
    // highest contact number.
    bool ImportContacts();
    bool ExportContacts();

    static const RecordPageFacts Facts;
    static const int GroupLength = 30;
    // A text field of the form (its label, input and row buttons), as the tables in the source give it.
    struct Field;
    // A dropped file larger than this is not taken as a photo (the largest photo a download keeps).
    static long long MaxDroppedPhotoBytes();

protected:
    void CreateForm() override;
    // Keeps the photo at the right edge of the client area the page really has.
    void LayoutClientArea() override;
    void ApplyEditMode(EditMode mode) override;
    void DescribeRecord(ItemDescriptor* row, Contact* record) override;
    void FillForm(Contact* record) override;
    Contact* BuildRecord(Contact* stored, const wxDateTime& savedAt) override;
    void SetRowPictures(ItemDescriptor* row, Contact* record, bool newRow) override;
    void RecordLoaded(Contact* record) override;
    void RecordSaved(Contact* record) override;
    void RecordRemoved(Contact* record) override;
    void DropWorkingValues() override;
    // The photo, then the icons of the web site and the six online-presence addresses.
    void ReadImageRequest(Contact* record, ImageRequest& request) override;
    // A contact's row shows its photo's thumbnail when it has a photo, else its site icon.
    void ShowDownloadedImages(size_t position, const ImageRequest& request) override;
    void ShowCurrentRecordImages(const ImageRequest& request) override;

private:
    // What the page knows of each contact of its list without decrypting it again.
    struct Known {
        wxString contactId;
        PhotoThumbnails::Key key;  // changes when the record object is replaced
    };

    // A label and a text input bound to a record field, on the page or a tab.
    std::pair<wxStaticText*, wxTextCtrl*> CreateFieldRow(wxWindow* parent, const Field& field,
                                                         const wxPoint& labelPos);
    void InitPageContactInfo(wxPanel* tab);
    void InitPageOnlineInfo(wxPanel* tab);
    void InitPageAddress(wxPanel* tab);
    void OnBirthDateChanged(wxDateEvent& event);
    // Shows the photo state of the shown contact in "Photo" and "Label_PhotoHint".
    void ShowPhoto(bool hintWhenMissing);
    // Stops the thumbnails' work and lets what the page knew of each contact go.
    void LetTheContactsGo();
    // Remembers a record's ContactId and raises the highest number when it is higher; returns the key
    // its thumbnail is asked for by.
    PhotoThumbnails::Key Remember(Contact* record, const wxString& contactId);
    void Forget(Contact* record);
    Contact* FindContact(const wxString& contactId);
    // Asks for the thumbnail of a record's row.
    void RequestThumbnail(Contact* record);
    void ApplyThumbnail(PhotoThumbnails::Key key, const wxImage& thumbnail);
    // Ends a photo download of a contact: waits for it to stop without storing anything.
    void StopPhotoDownload(const wxString& contactId);
    // A number that leaves a contact, or is given to a new one: its download stopped, its photo files
    // deleted, and photo fetches still under way for it kept from storing anything.
    void ForgetPhotos(const wxString& contactId);
    void PhotoDownloaded(const wxString& contactId);
    // The photo, the form's site icon and the rows' pictures, when decoded pictures arrive.
    void RenewPictures() override;
    // What is kept of pictures was dropped (sign-out, exit): the thumbnails' work too.
    void PicturesForgotten();
    void TellNoPhotoDownloaded();

    // What the worker made of dropped files: the first picture's stored form and its extension, or
    // why none became the photo.
    struct DroppedPhoto {
        std::string stored;     // the stored form of the first whole picture; empty for none
        std::string extension;  // the dropped file's own, or its format's
        std::string shown;      // its name as the messages quote it
        std::string reasons;    // why the files before it (or all) were refused, one line each
    };
    // On a worker: reads and decodes the dropped files in order until one is a whole picture.
    static DroppedPhoto PrepareDroppedPhotos(const std::vector<std::string>& paths, long long maxBytes);
    // Empty when the file is a whole photo (result then holds its stored form), otherwise why not.
    static std::string PrepareDroppedPhoto(const std::string& path, long long maxBytes, DroppedPhoto& result);
    // On the main thread: stores the photo for the contact it was dropped on, if it is still shown and
    // has none, and shows it; or tells why the files were refused.
    void DroppedPhotoReady(const DroppedPhoto& taken, const std::string& contactId, bool stopped);

    wxStaticBitmap* bitmapIcon = nullptr;
    wxComboBox* groupBox = nullptr;
    wxStaticText* photoHint = nullptr;
    wxStaticBitmap* photoBitmap = nullptr;
    wxCheckBox* enableBirthDate = nullptr;
    wxDatePickerCtrl* birthDate = nullptr;
    wxStaticText* jobTitleLabel = nullptr;
    wxStaticText* organizationLabel = nullptr;
    wxStaticText* workEmailLabel = nullptr;
    wxTextCtrl* jobTitle = nullptr;
    wxTextCtrl* organization = nullptr;
    wxNotebook* tabs = nullptr;
    wxPanel* tabPages[3] = {};
    wxButton* downloadButton = nullptr;
    // The 17 text fields that show and hold a contact's details (enabled with a contact or when adding).
    std::vector<wxTextCtrl*> detailFields;
    wxTextCtrl* urls[8] = {};          // "PhotoUrl", "Url", "Url1" to "Url6"
    HyperlinkCtrl* links[8] = {};      // "GotoPhotoUrl", "GotoUrl", "GotoUrl1" to "GotoUrl6"
    wxButton* gotoButtons[6] = {};     // the site-icon buttons of "Url1" to "Url6"

    wxString currentContactId;
    wxBitmap largeWebIcon;
    wxBitmap photo;
    bool photoLoaded = false;
    bool photoPending = false;     // photo is a promise: its decode has not come back
    bool photoHintWanted = false;  // the hint shows when no photo came back
    bool tellWhenNoPhoto = false;  // a download the user asked for waits for its photo's decode
    bool dropping = false;         // dropped files are being read and decoded
    // Cleared when the page goes: work handed to the main thread by workers finds it gone.
    std::shared_ptr<bool> pageAlive = std::make_shared<bool>(true);
    int forgetHandler = 0;
    int highestContactId = 0;
    // The group text the form was filled with: an unchanged box saves the stored text.
    wxString shownGroup;
    // The user changed the birth date (its box or its picker) since the form was filled.
    bool birthDateEdited = false;
    // The groups offered, case-folded and trimmed: one look-up per contact instead of a search
    // through the choice.
    std::set<wxString> groupKeys;
    // Groups met while loading, appended to the choice at once at the end.
    std::vector<wxString> loadedGroups;
    // The thumbnails of the rows loaded so far, in the order the rows show, asked for at once at the
    // end: gathered as each row is taken, for a look-up of every row's contact afterwards kept the
    // window a tenth of a second at 100,000 records.
    PhotoThumbnails::Batch loadedThumbnails;
    bool loading = false;

    std::map<Contact*, Known> known;
    std::map<PhotoThumbnails::Key, Contact*> byKey;
    PhotoThumbnails::Key nextKey = 1;
    std::unique_ptr<PhotoThumbnails> thumbnails;
    // Photo downloads under way, by ContactId.
    std::map<wxString, std::unique_ptr<WebBatch>> downloads;
    // Copy, call, e-mail, the links and the go-to buttons.
    RecordActions actions{this};
};

#endif
