#ifndef BRIMLOCK_CONTROLS_PANELRECORDVIEW_H
#define BRIMLOCK_CONTROLS_PANELRECORDVIEW_H

// Base of the four record pages: owns the page's rows, shows them as a one-column table at the
// left of the page (picture, title, subtitle per row), keeps the selected row, and declares the
// operations through which the main window and the page's own buttons drive the page. The pages
// derive from it and fill in the empty operations.

#include <wx/button.h>
#include <wx/panel.h>

#include "controls/itemdescriptor.h"
#include "controls/tableview.h"

class PanelRecordView : public wxPanel {
public:
    enum EditMode { EditModeView = 0, EditModeAdd = 1, EditModeEdit = 2 };

    PanelRecordView(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                    const wxSize& size = wxDefaultSize, long style = wxTAB_TRAVERSAL,
                    const wxString& name = wxPanelNameStr);
    ~PanelRecordView() override;

    // Base part of a page's initialisation: creates and connects the table. Returns true.
    virtual bool Init();
    virtual void OnAddRecord(wxCommandEvent& event);
    virtual void OnEditRecord(wxCommandEvent& event);
    virtual void OnDeleteRecord(wxCommandEvent& event);
    virtual ItemDescriptorList* GetRecords();
    virtual void OnTableViewCellSelected(wxTableViewEvent& event);
    virtual void OnRecordSelectorChanged(wxCommandEvent& event);
    virtual void OnSave(wxCommandEvent& event);
    virtual void OnCancel(wxCommandEvent& event);
    virtual void AddRow(ItemDescriptor* row, bool sort);
    virtual void UpdateRow(ItemDescriptor* row);
    virtual void DeleteRow(ItemDescriptor* row);
    virtual void ClearRows();
    virtual void SelectRow(ItemDescriptor* row);
    virtual ItemDescriptor* GetSelectedRow();
    virtual ItemDescriptor* GetRowForObject(void* object);
    virtual void UpdateTableViewCell(ItemDescriptor* row);
    virtual void UpdateTableView();
    // UpdateTableView in parts, for a long list: from 0 the grid is sized to the rows; the cells of
    // rows [from, to) are made.
    void UpdateTableViewRows(size_t from, size_t to);

    // Places what hangs on the right or the bottom edge again after the page's client size changed
    // (clientWidth and clientHeight hold the new size); the base resizes the table.
    virtual void LayoutClientArea();

    bool Destroy() override;
    bool SetBackgroundColour(const wxColour& colour) override;

    EditMode editMode;
    int clientWidth;
    int clientHeight;
    bool controlEventsEnabled;  // the pages' form handlers act only while set
    bool selectionEnabled;      // table clicks change the selected row only while set
    ItemDescriptor* selectedRow;
    ItemDescriptorList* rows;  // owned with its descriptors; position 0 is the row without a record
    TableView* tableView;
    wxButton* addButton;
    wxButton* editButton;
    wxButton* saveButton;
    wxButton* cancelButton;

private:
    void OnSize(wxSizeEvent& event);
    // Makes or updates the picture, title and subtitle of the cell at position i for row.
    void ShowRowInCell(int i, ItemDescriptor* row);

    int positionHint;  // position UpdateTableView is building, saves a search per row

    wxDECLARE_EVENT_TABLE();
};

#endif
