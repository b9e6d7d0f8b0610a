#ifndef BRIMLOCK_TESTS_SUPPORT_PAGE_DATABASE_H
#define BRIMLOCK_TESTS_SUPPORT_PAGE_DATABASE_H

// Database files and events for tests and benchmarks of the record pages: a new database with a
// fixed key and the user "user" / "pass", opened again from its file as the program does, and the
// events a click on a table row or a control sends.
#include <memory>
#include <string>

#include <wx/event.h>
#include <wx/window.h>

#include "controls/panelrecordview.h"
#include "controls/tableview.h"
#include "core/store/database.h"

// A new signed-in database at path, not saved yet.
inline std::unique_ptr<Database> CreatePageDatabase(const std::string& path)
{
    std::unique_ptr<ByteArray> key(new ByteArray(Database::KeyLength));
    for (int i = 0; i < key->length; ++i)
        key->data[i] = static_cast<unsigned char>(3 + 17 * i);
    return std::unique_ptr<Database>(
        Database::CreateDatabase(wxString::FromUTF8(path.c_str()), key.get(), wxT("user"), wxT("pass")));
}

// The database file at path loaded and signed in; null when either fails.
inline std::unique_ptr<Database> OpenPageDatabase(const std::string& path)
{
    Database* loaded = nullptr;
    Database::Load(loaded, wxString::FromUTF8(path.c_str()));
    std::unique_ptr<Database> database(loaded);
    if (database != nullptr && !database->SignIn(wxT("user"), wxT("pass")))
        database.reset();
    return database;
}

// A click on table row n of a page, as the table reports it.
inline void ClickRow(PanelRecordView* page, int row)
{
    wxTableViewEvent event(wxEVT_TABLEVIEW);
    event.row = row;
    event.column = 0;
    page->OnTableViewCellSelected(event);
}

// The command event a control sends (a button press, a text change, a choice), processed at once.
inline void SendCommand(wxWindow* control, wxEventType type)
{
    wxCommandEvent event(type, control->GetId());
    event.SetEventObject(control);
    control->GetEventHandler()->ProcessEvent(event);
}

#endif
