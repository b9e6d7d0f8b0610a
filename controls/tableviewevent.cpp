// The event a table sends its owner when a selectable cell was clicked (declared in tableview.h
// with the table it comes from).
#include "controls/tableview.h"

wxDEFINE_EVENT(wxEVT_TABLEVIEW, wxTableViewEvent);
wxIMPLEMENT_DYNAMIC_CLASS(wxTableViewEvent, wxCommandEvent);

wxTableViewEvent::wxTableViewEvent(wxEventType type)
    : wxCommandEvent(type == wxEVT_NULL ? wxEventType(wxEVT_TABLEVIEW) : type), row(-1), column(-1)
{
}

wxTableViewEvent::wxTableViewEvent(wxWindow* window) : wxCommandEvent(wxEVT_TABLEVIEW), row(-1), column(-1)
{
    SetEventObject(window);
}
