#ifndef BRIMLOCK_WEB_WINDOWS_IMPORTDIALOG_H
#define BRIMLOCK_WEB_WINDOWS_IMPORTDIALOG_H

// The modal dialog that imports one record set from a CSV or TXT file into the open database, or
// exports one record set into such a file. For an import the chosen file is split into a grid and the
// user maps grid columns to the set's fields (by clicking a column header or by dragging a field onto
// a column); the rows are then added to a clone of the open database, which is saved and takes the
// open database's place. For an export the grid is filled from the open database and written out.
//
// The grid's cells live in a CellTable that a virtual list draws from; it is wiped when the dialog
// ends, since an export grid holds every password in the clear.

#include <wx/dialog.h>
#include <wx/listctrl.h>

#include "web/exchange/celltable.h"
#include "web/exchange/importexportfields.h"
#include "web/exchange/importexportfile.h"

class wxButton;
class wxCheckBox;
class wxGenericStaticBitmap;
class wxListEvent;
class wxRadioButton;
class wxStaticText;
class wxTextCtrl;

class ImportDialog : public wxDialog {
public:
    // Each opens the dialog for its set and gives true when it ended with OK: the import was saved or
    // the file was written. Nothing is shown (false) while nobody is signed in.
    static bool ImportAccounts();
    static bool ImportFinancials(DataSet set);
    // Imported contacts are numbered from highestContactId + 1.
    static bool ImportContacts(int highestContactId);
    static bool ImportProducts();
    static bool ExportAccounts();
    static bool ExportFinancials();
    static bool ExportContacts();
    static bool ExportProducts();
    static bool ShowDialog(DataOperation operation, DataSet set, int highestContactId);
    // What an import cancelled while it ran says (the database and its file are as they were).
    static const wxString CancelledText;

    // The dialog for an operation on a set, configured and ready to be shown modally.
    ImportDialog(DataOperation operation, DataSet set, int highestContactId);
    ~ImportDialog() override;
    bool Destroy() override;

    virtual void OnInitDialog(wxInitDialogEvent& event);
    virtual void OnClose(wxCloseEvent& event);
    virtual void OnSize(wxSizeEvent& event);
    virtual void Resize();
    virtual void ConfigureAccounts(DataOperation operation);
    virtual void ConfigureFinancials(DataOperation operation, DataSet set);
    virtual void ConfigureContacts(DataOperation operation, int highestContactId);
    virtual void ConfigureProducts(DataOperation operation);

    void OnFileDialog(wxCommandEvent& event);
    void OnLoadFile(wxCommandEvent& event);
    void OnRadioSeparatorChanged(wxCommandEvent& event);
    void OnSkipHeaderChanged(wxCommandEvent& event);
    void OnFieldSelected(wxListEvent& event);
    void OnFieldBeginDrag(wxListEvent& event);
    void OnMouseEvent(wxMouseEvent& event);
    void OnDataGridColumnClicked(wxListEvent& event);
    void OnFieldDropped(wxMouseEvent& event);
    void OnSave(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);

    // Maps the selected field to a grid column (see the class comment); ends the selection.
    void SelectDataGridColumn(int column);
    void ProcessImport();
    void ProcessExport();
    // Writes the grid to the chosen file; true when it was written.
    bool ExportData();

    // For the tests: what the dialog holds.
    const ColumnTable& GetColumns() const { return columns; }
    const CellTable& GetCells() const { return cells; }
    wxListCtrl* GetFieldList() const { return fieldList; }
    wxListCtrl* GetDataGrid() const { return dataGrid; }
    int GetNextContactId() const { return nextContactId; }
    DataOperation GetOperation() const { return operation; }
    DataSet GetDataSet() const { return dataSet; }
    // The grid column under a point given in screen coordinates; -1 outside the grid's columns.
    int GridColumnAt(const wxPoint& screenPoint) const;

    // Window ids of the controls.
    enum {
        ID_SEPARATOR_COMMA = 10701,
        ID_SEPARATOR_SEMICOLON = 10702,
        ID_SEPARATOR_TAB = 10703,
        ID_SEPARATOR_CUSTOM = 10704,
        ID_SEPARATOR = 10705,
        ID_SKIP_HEADER = 10706,
        ID_FIELDS = 10710,
        ID_DATA_GRID = 10711,
        ID_FILE_DIALOG = 10720,
        ID_LOAD_FILE = 10721,
        ID_FILE_PATH = 10722
    };

private:
    // The grid: a virtual list that draws every cell from the dialog's CellTable.
    class DataGrid : public wxListCtrl {
    public:
        DataGrid(ImportDialog* owner, wxWindow* parent, const wxPoint& pos, const wxSize& size);
        wxString OnGetItemText(long item, long column) const override;
        wxListItemAttr* OnGetItemAttr(long item) const override;

    private:
        ImportDialog* owner;
        mutable wxListItemAttr greyRow;
    };

    // A field's row in the field list, found by its entry in columns; -1 when it has none.
    long FieldRow(int entry) const;
    // Colours a field's row: grey while mapped, else blue when required, black otherwise.
    void ColourField(int entry);
    void SetColumnHeader(int column, const wxString& text);
    void MapField(int entry, int column);
    void UnmapField(int entry);
    // Hides and empties the dragged field's label; ends a drag.
    void EndDrag();
    void MoveDraggedLabel(const wxPoint& screenPoint);
    void DropAt(const wxPoint& screenPoint);
    // The separator the dialog shows: the custom text's character, or 0 for none.
    wchar_t Separator() const;
    bool SkipHeader() const;
    // Shows why a file was not read.
    void TellFileProblem(const ImportExportFile::Outcome& outcome);
    // Names the encoding a file was read in below the grid ("" for none).
    void ShowEncoding(const wxString& text);
    // Puts that name on one line, or on two where one is wider than width; the height it takes.
    int LayOutEncodingLabel(int width);
    // Names the quotes of the file read that open a cell and are never closed, and asks whether to
    // load it so; true to go on (also when there are none).
    bool ConfirmUnclosedQuotes(const ImportExportFile::Outcome& outcome);
    // Selects the radio button of a separator (Custom for one of its own) and shows it.
    void ShowSeparator(wchar_t separator);
    // A failed load: the grid is emptied, every field unmapped and Import disabled, so that nothing of
    // a file the dialog no longer names can be imported.
    void ClearGrid();
    // The grid column's name for messages: its header cell in the file, else "column N".
    wxString ColumnName(int column) const;
    // Asks whether to import although columns that hold data carry no field; true to go on.
    bool ConfirmUnmappedColumns(size_t firstRow);
    // Says what the import did, and what it skipped.
    void TellImported(const ImportOutcome& outcome, size_t firstRow);
    // Names the rows too long for the database; with others to import, asks whether to import them
    // (true for yes).
    bool AskAboutRefusedRows(const ImportOutcome& outcome, size_t others);
    int Tell(const wxString& text, long style, wxWindow* parent = nullptr);
    void ShowGrid();
    // Makes the field list tall enough for every field where the screen has room (see the definition).
    void ShowEveryField();
    // Fills the grid of an export from the open database (see the definition).
    void FillExportGrid();

    bool initialised = false;
    DataOperation operation = DataOperationImport;
    DataSet dataSet = DataSet(0);
    int nextContactId = 0;
    ColumnTable columns;
    wxString filePath;
    wxGenericStaticBitmap* bitmap = nullptr;
    wxStaticText* separatorLabel = nullptr;
    wxStaticText* infoLabel = nullptr;
    wxStaticText* encodingLabel = nullptr;  // the encoding the file was read in
    wxTextCtrl* filePathText = nullptr;
    wxTextCtrl* separatorText = nullptr;
    wxRadioButton* commaRadio = nullptr;
    wxRadioButton* semicolonRadio = nullptr;
    wxRadioButton* tabRadio = nullptr;
    wxRadioButton* customRadio = nullptr;
    wxCheckBox* skipHeaderCheck = nullptr;
    wxListCtrl* fieldList = nullptr;
    DataGrid* dataGrid = nullptr;
    wxButton* fileButton = nullptr;
    wxButton* reloadButton = nullptr;
    wxButton* saveButton = nullptr;
    wxButton* cancelButton = nullptr;
    wxWindow* draggedFieldLabel = nullptr;
    int selectedField = -1;  // the entry of columns selected or being dragged
    bool dragging = false;
    int clientWidth = 0;
    int clientHeight = 0;
    int initialClientHeight = 0;  // the grid and the field list share what the dialog grows beyond it
    int fieldListHeight = 120;    // the field list's height at the dialog's first size
    bool detectTab = false;  // the file was just chosen: the next load reads it on its own terms
    CellTable cells;

    wxDECLARE_EVENT_TABLE();
};

#endif
