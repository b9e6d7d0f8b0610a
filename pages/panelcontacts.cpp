#include "pages/panelcontacts.h"

#include <climits>
#include <string>
#include <vector>

#include <wx/combobox.h>
#include <wx/panel.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "core/app/wipelater.h"
#include "core/records/clouddataobject.h"
#include "core/records/contactnumber.h"
#include "core/app/global.h"
#include "pages/formfields.h"
#include "pages/panelcontacts_internal.h"
#include "web/cache/picturecache.h"
#include "web/cache/webbatch.h"
#include "web/web.h"

using namespace ContactsPage;

const RecordPageFacts PanelContacts::Facts = {
    11301, 11302, 11304, 11305, "Add", "Edit", 66, &Global::BitmapRowContacts, &Global::BitmapRowContactsSelected,
    ID_CONTACT_GROUP, "ContactTabs", "contact",
    "Cannot add empty contact information into the database.\nPlease try again."};

PanelContacts::PanelContacts(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, long style,
                             const wxString& name)
    : RecordPageOf<Contact>(Facts, parent, id, pos, size, style, name)
{
    selectedRow = nullptr;
    thumbnails = std::make_unique<PhotoThumbnails>(
        this, [this](PhotoThumbnails::Key key, const wxImage& image) { ApplyThumbnail(key, image); });
    forgetHandler = PictureCache::AddForgetHandler([this] { PicturesForgotten(); });
}

void PanelContacts::PicturesForgotten()
{
    // A sign-out or the exit: the thumbnails still asked for are not decoded, and the shown photo's
    // decode will not come back.
    if (thumbnails != nullptr)
        thumbnails->Cancel();
    photoPending = false;
    tellWhenNoPhoto = false;
}

PanelContacts::~PanelContacts()
{
    *pageAlive = false;
    PictureCache::RemoveArrivalHandler(forgetHandler);
    // The workers end before the records and rows they are about go.
    downloads.clear();
    thumbnails.reset();
}

void PanelContacts::LetTheContactsGo()
{
    if (thumbnails != nullptr)
        thumbnails->Cancel();
    // What the page knew of each contact goes on the wiping thread when there is much of it (a sign-out
    // of a large database): freeing it here kept the window a few hundredths of a second. Its size is
    // read before the work takes the maps: the order in which a call's arguments are made is the
    // compiler's, and a size read after the move was nought, which freed 30,000 contacts' index here.
    const size_t bytes = known.size() * 160;
    WipeLater::HandOrRun(bytes, [gone = std::move(known), keys = std::move(byKey)] {});
    known.clear();
    byKey.clear();
}

bool PanelContacts::Destroy()
{
    downloads.clear();
    LetTheContactsGo();
    return RecordPageOf<Contact>::Destroy();
}

// ---------------------------------------------------------------------------------------------
// Groups and numbers

void PanelContacts::AddGroup(const wxString& group)
{
    const wxString shown = FormFields::NewChoice(groupKeys, group);
    if (shown.empty())
        return;
    if (loading)
        loadedGroups.push_back(shown);
    else if (groupBox != nullptr)
        groupBox->Append(shown);
}

int PanelContacts::ReadContactId(const wxString& contactId)
{
    return ReadContactNumber(contactId);
}

wxString PanelContacts::NextContactId() const
{
    if (highestContactId < INT_MAX)
        return wxString::Format(wxT("%06d"), highestContactId + 1);
    // A number at the top of the range: the lowest one that no contact of the page has.
    std::set<int> used;
    for (const auto& entry : known)
        used.insert(ReadContactId(entry.second.contactId));
    int next = 1;
    while (next < INT_MAX && used.count(next) != 0)
        ++next;
    return wxString::Format(wxT("%06d"), next);
}

PhotoThumbnails::Key PanelContacts::Remember(Contact* record, const wxString& contactId)
{
    Forget(record);
    const Known entry{wxString(contactId.wc_str()), nextKey++};
    known[record] = entry;
    byKey[entry.key] = record;
    const int value = ReadContactId(contactId);
    if (value > highestContactId)
        highestContactId = value;
    return entry.key;
}

void PanelContacts::Forget(Contact* record)
{
    const auto it = known.find(record);
    if (it == known.end())
        return;
    byKey.erase(it->second.key);
    known.erase(it);
}

Contact* PanelContacts::FindContact(const wxString& contactId)
{
    for (const auto& entry : known)
        if (entry.second.contactId == contactId)
            return entry.first;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Loading, showing and saving

void PanelContacts::LoadData()
{
    loading = true;
    loadedGroups.clear();
    loadedThumbnails.clear();
    RecordPageOf<Contact>::LoadData();
    loading = false;
    if (!loadedGroups.empty() && groupBox != nullptr) {
        wxArrayString groups;
        groups.reserve(loadedGroups.size());
        for (const wxString& group : loadedGroups)
            groups.Add(group);
        groupBox->Append(groups);
    }
    loadedGroups.clear();
    // The thumbnails come in the order the rows show, the first rows first.
    if (thumbnails != nullptr && !loadedThumbnails.empty())
        thumbnails->Request(std::move(loadedThumbnails));
    PhotoThumbnails::Batch().swap(loadedThumbnails);
}

void PanelContacts::UnloadData()
{
    LetTheContactsGo();
    // The choice offers the groups of the open database's contacts only.
    groupKeys.clear();
    if (groupBox != nullptr) {
        groupBox->Clear();
        for (const wxString& group : DefaultGroups)
            AddGroup(group);
    } else {
        for (const wxString& group : DefaultGroups)
            groupKeys.insert(FormFields::ChoiceKey(group));
    }
    RecordPageOf<Contact>::UnloadData();
}

void PanelContacts::RecordLoaded(Contact* record)
{
    // Rows are taken in the order they show.
    const PhotoThumbnails::Key key = Remember(record, record->contactId);
    if (loading)
        PhotoThumbnails::AddTo(loadedThumbnails, key, record->contactId);
    AddGroup(record->group);
}

void PanelContacts::SetRowPictures(ItemDescriptor* row, Contact* record, bool newRow)
{
    row->icon = rowIcon;
    if (!newRow)
        return;  // a saved edit keeps the row's thumbnail
    row->image = rowIcon;
    if (!loading)
        RequestThumbnail(record);
}

void PanelContacts::FillForm(Contact* record)
{
    // The toolkit empties a box given a text over its limit: a longer stored group lifts it.
    shownGroup = record != nullptr ? record->group : wxString();
    groupBox->SetSelection(wxNOT_FOUND);
    groupBox->SetMaxLength(shownGroup.length() > static_cast<size_t>(GroupLength) ? 0 : GroupLength);
    groupBox->ChangeValue(shownGroup);
    RecordPageOf<Contact>::FillForm(record);

    FormFields::ShowOptionalDate(enableBirthDate, birthDate, record != nullptr ? record->birthDate : wxString());
    birthDateEdited = false;

    ShowLastUpdate(record != nullptr ? record->lastUpdate : wxString());
    largeWebIcon = LoadLargeIcon(record != nullptr ? record->webSite : wxString());
    bitmapIcon->SetBitmap(largeWebIcon);
    currentContactId = record != nullptr ? record->contactId : wxString();
    photoLoaded = Web::LoadPhoto(currentContactId, photo, &photoPending);
    ShowPhoto(record != nullptr);
    UpdateHyperlinkControls(record);
    for (wxPanel* tab : tabPages)
        tab->Refresh(false);
}

void PanelContacts::ReadImageRequest(Contact* record, ImageRequest& request)
{
    request.photoUrl = record->photoUrl;
    request.contactId = record->contactId;
    // Read with the address: a photo arriving after the contact went is not stored.
    request.photoMark = Web::PhotoMark(record->contactId);
    // Never grown: a grown list would free the addresses it held unwiped.
    request.icons.reserve(1 + sizeof OnlineFields / sizeof OnlineFields[0]);
    request.icons.emplace_back(record->webSite, wxString());
    for (wxString Contact::*field : OnlineFields)
        request.icons.emplace_back(record->*field, wxString());
}

void PanelContacts::ShowDownloadedImages(size_t position, const ImageRequest& request)
{
    RecordPageOf<Contact>::ShowDownloadedImages(position, request);
    auto* record = static_cast<Contact*>(const_cast<void*>(request.record));
    ItemDescriptor* row = record != nullptr ? GetRowForObject(record) : nullptr;
    if (row == nullptr)
        return;
    const std::string photos(Web::GetPhotoFolderPath().utf8_str());
    const std::string prefix(wxString(request.contactId + wxT(".")).utf8_str());
    if (Web::IsContactId(request.contactId) && !PictureCache::FirstStartingWith(photos, prefix).empty()) {
        RequestThumbnail(record);
    } else {
        row->image = row->icon;
        UpdateTableViewCell(row);
    }
}

void PanelContacts::ShowCurrentRecordImages(const ImageRequest& request)
{
    largeWebIcon = LoadLargeIcon(request.iconSource);
    bitmapIcon->SetBitmap(largeWebIcon);
    photoLoaded = Web::LoadPhoto(currentContactId, photo, &photoPending);
    ShowPhoto(true);
    for (int i = 0; i < 6 && static_cast<size_t>(i + 1) < request.icons.size(); ++i) {
        const wxBitmap icon = LoadLargeIcon(request.icons[static_cast<size_t>(i + 1)].first);
        gotoButtons[i]->SetBitmap(icon, wxLEFT);
        gotoButtons[i]->SetBitmapDisabled(icon);
    }
}

void PanelContacts::ShowPhoto(bool hintWhenMissing)
{
    photoHintWanted = hintWhenMissing;
    photoBitmap->SetBitmap(photo);
    // While the photo decodes nobody knows yet whether there is one: no hint until it is known.
    photoHint->Show(hintWhenMissing && !photoLoaded && !photoPending);
    photoBitmap->Refresh();
}

void PanelContacts::RenewPictures()
{
    RecordPageOf<Contact>::RenewPictures();
    largeWebIcon = PictureCache::Current(largeWebIcon);
    if (!photoPending || PictureCache::IsPending(photo))
        return;
    // The shown contact's photo came back from its decode: the picture, or nothing usable.
    photoPending = false;
    const wxBitmap decoded = PictureCache::Current(photo);
    photoLoaded = !decoded.IsSameAs(photo);
    photo = decoded;
    ShowPhoto(photoHintWanted);
    if (tellWhenNoPhoto && !photoLoaded)
        TellNoPhotoDownloaded();
    tellWhenNoPhoto = false;
}

void PanelContacts::TellNoPhotoDownloaded()
{
    // The download the user asked for brought no picture: said, or the button would seem broken.
    Tell(wxT("The photo could not be downloaded. Please check that the 'Photo url' leads to a picture "
             "(PNG, JPEG, GIF, BMP or ICO) and that this computer is connected to the network, then try "
             "again."),
         wxT("Photo"), wxOK | wxICON_EXCLAMATION);
}

bool PanelContacts::ValidateInput()
{
    // The group is trimmed like the text inputs: only when the user changed it.
    const wxString group = FormFields::TrimChangedChoice(groupBox, shownGroup);
    RecordPageOf<Contact>::ValidateInput();
    const bool grouped = !group.empty();
    groupBox->SetBackgroundColour(grouped ? Global::ColourInputBackgroundEdit : Global::ColourInputBackgroundError);
    // One of the two names is enough.
    wxTextCtrl* first = detailFields[0];
    wxTextCtrl* last = detailFields[2];
    const bool named = !first->GetValue().empty() || !last->GetValue().empty();
    for (wxTextCtrl* name : {first, last})
        name->SetBackgroundColour(named ? Global::ColourInputBackgroundEdit : Global::ColourInputBackgroundError);
    for (wxWindow* w : std::initializer_list<wxWindow*>{groupBox, first, last})
        w->Refresh();
    return grouped && named;
}

Contact* PanelContacts::BuildRecord(Contact* stored, const wxDateTime& savedAt)
{
    Contact* record = RecordPageOf<Contact>::BuildRecord(stored, savedAt);
    record->group = FormFields::ReadBackChoice(groupBox, shownGroup, stored != nullptr ? &stored->group : nullptr);
    // An untouched birth date keeps the stored text, also one the picker cannot show.
    record->birthDate = FormFields::ReadBackOptionalDate(enableBirthDate, birthDate, birthDateEdited,
                                                         stored != nullptr ? &stored->birthDate : nullptr);
    if (stored == nullptr) {
        record->contactId = NextContactId();
        ForgetPhotos(record->contactId);
    }
    return record;
}

void PanelContacts::RecordSaved(Contact* record)
{
    // The shown contact is the one replaced by an edit, none when adding.
    Forget(currentRecord);
    Remember(record, record->contactId);
    AddGroup(record->group);
    shownGroup = groupBox->GetValue();
    birthDateEdited = false;
    largeWebIcon = LoadLargeIcon(record->webSite);
    bitmapIcon->SetBitmap(largeWebIcon);
    ShowLastUpdate(record->lastUpdate);
    currentContactId = record->contactId;
    photoLoaded = Web::LoadPhoto(currentContactId, photo, &photoPending);
    ShowPhoto(true);
    UpdateHyperlinkControls(record);
}

void PanelContacts::RecordRemoved(Contact* record)
{
    const auto it = known.find(record);
    if (it == known.end())
        return;
    const wxString contactId = it->second.contactId;
    Forget(record);
    ForgetPhotos(contactId);
    const int value = ReadContactId(contactId);
    if (value > 0 && value == highestContactId)
        --highestContactId;
}

void PanelContacts::DropWorkingValues()
{
    birthDateEdited = false;
}

void PanelContacts::DescribeRecord(ItemDescriptor* row, Contact* contact)
{
    for (const wxString* name : {&contact->firstName, &contact->middleName, &contact->lastName}) {
        if (name->empty())
            continue;
        if (!row->title.empty())
            row->title += wxT(" ");
        row->title += *name;
    }
    row->subtitle = contact->group == wxT("Work") || contact->group == wxT("School") ? contact->organization
                                                                                     : contact->group;
    row->subtitlePrefix = wxT(" (");
    row->subtitleSuffix = wxT(")");
}

bool PanelContacts::CloudUpdate(CloudDataObject* change)
{
    if (change == nullptr)
        return false;
    if (change->operation == CloudDataObject::Removed) {
        Contact* removed = change->index >= 0 && static_cast<size_t>(change->index) < recordList->GetCount()
                               ? recordList->Item(static_cast<size_t>(change->index))->GetData()
                               : nullptr;
        wxString contactId;
        if (change->record != nullptr)
            contactId = static_cast<Contact*>(change->record)->contactId;
        else if (known.count(removed) != 0)
            contactId = known[removed].contactId;
        Forget(removed);
        RecordPageOf<Contact>::CloudUpdate(change);
        if (!contactId.empty()) {
            ForgetPhotos(contactId);
            const int value = ReadContactId(contactId);
            if (value > 0 && value == highestContactId)
                --highestContactId;
        }
        return false;
    }
    if ((change->operation != CloudDataObject::Added && change->operation != CloudDataObject::Changed) ||
        change->record == nullptr)
        return false;
    auto* record = static_cast<Contact*>(change->record);
    const int value = ReadContactId(record->contactId);
    bool renumbered = false;
    if (change->operation == CloudDataObject::Added) {
        if (highestContactId < value) {
            highestContactId = value;
        } else {
            // Its number is taken here: it gets the next one, in the open database too.
            record->contactId = NextContactId();
            ForgetPhotos(record->contactId);
            record->lastUpdate = FormatTimeStamp(wxDateTime::Now());
            if (Global::DatabaseInstance != nullptr)
                Global::DatabaseInstance->UpdateContact(record, change->index);
            renumbered = true;
        }
    }
    Remember(record, record->contactId);
    AddGroup(record->group);
    rowIcon = LoadRowIcon(record->webSite);
    AddRow(NewRow(record, static_cast<int>(recordList->GetCount())), false);
    recordList->Append(record);
    record->ShredData();
    change->record = nullptr;  // the page owns it now
    return renumbered;
}
