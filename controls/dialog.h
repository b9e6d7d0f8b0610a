#ifndef BRIMLOCK_CONTROLS_DIALOG_H
#define BRIMLOCK_CONTROLS_DIALOG_H

// Base of the list-style dialogs: the application picture with the title beside it, an information
// text, the table control filling the middle and a Save and a Cancel button. A subclass sets the
// layout members before the base's OnInitDialog, then sets rows and columns and adds its cell
// layouts; the table is filled one event-loop turn later by a queued EVT_DIALOG_LOADTABLEVIEW.

#include <initializer_list>

#include <wx/dialog.h>

class TableView;
class wxTableViewEvent;
class wxGenericStaticBitmap;
class wxStaticText;
class wxButton;
class wxTextCtrl;

// Queued by a dialog to itself at the end of its initialisation; fills its table.
wxDECLARE_EVENT(EVT_DIALOG_LOADTABLEVIEW, wxCommandEvent);

class Dialog : public wxDialog {
public:
    // No dialog of the system defines or reads a mode; kept for subclasses that may.
    enum DialogMode : int {};

    Dialog(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos, const wxSize& size,
        long style, const wxString& name);

    virtual void SetMode(DialogMode mode);
    virtual void OnInitDialog(wxInitDialogEvent& event);
    virtual void OnLoadTableView(wxCommandEvent& event);
    virtual void OnClose(wxCloseEvent& event);
    virtual void OnSave(wxCommandEvent& event);
    virtual void OnCancel(wxCommandEvent& event);
    virtual void OnTableViewCellSelected(wxTableViewEvent& event);
    virtual void UpdateTableViewCell(int row, int column, int layout, void* data);
    virtual void UpdateTableView();

    bool Show(bool show = true) override;

    // Sets a label's text as it is, broken into lines at the label's width when wrap is set; the
    // label grows in height to hold its lines (controls/fittingtext.h).
    static void SetFittingText(wxStaticText* label, const wxString& text, bool wrap);
    // Makes room in a form dialog for every text in its role's font (FitControlsToText), and lets the
    // dialog's client area grow where its controls now need more.
    static void MakeRoomForTexts(wxWindow* dialog);
    // Removes white space at both ends of a field's text, writing the result back through the field's
    // own SetValue; true when something is left. The copy that held the text is wiped.
    static bool TrimField(wxTextCtrl* field);
    // Ends dialog's modal loop with code; a dialog shown without a modal loop is hidden instead.
    static void Finish(wxDialog* dialog, int code);
    // A label on one line (see SetFittingText); MakeRoomForTexts gives it the room its text needs.
    // text is a toolkit label: "&&" stands for one ampersand.
    static wxStaticText* CreateFittingLabel(wxWindow* parent, const wxString& text, const wxPoint& pos,
        const wxSize& size, long style, const wxString& name);
    // One row of a table of labels: where the label goes, its text, its top, its width and its window
    // name.
    struct LabelLayout {
        wxStaticText** member;
        const wxChar* text;
        int y;
        int width;
        const wxChar* name;
    };
    // A label 22 pixels high at x for each row of the table (see CreateFittingLabel).
    static void CreateFittingLabels(wxWindow* parent, int x, long style, std::initializer_list<LabelLayout> labels);
    // The Save and Cancel buttons of a form dialog, 120 x 24 each, side by side about the middle of
    // parent's width at height y, with their pictures at the left.
    static void CreateSaveCancelButtons(wxWindow* parent, int y, wxButton*& save, wxButton*& cancel);
    // A message box over parent captioned "<application title>: <word>"; returns the button pressed.
    static int Tell(wxWindow* parent, const wxString& text, const wxString& word, long style);
    // The alert when a changed copy of the database could not be written, naming the folder that needs
    // write permission.
    static wxString SaveFailedText();
    // The alert for a save that gave this result (a DatabaseSaveResult): another program has the
    // database open, or changed the file since it was opened here; else the text above.
    static wxString SaveFailedText(int saveResult);

    // Read access for the owners and tests; the controls belong to the dialog's window.
    TableView* GetTableView() const { return tableView; }
    wxStaticText* GetInfoLabel() const { return infoLabel; }
    wxButton* GetSaveButton() const { return saveButton; }
    wxButton* GetCancelButton() const { return cancelButton; }
    int GetRows() const { return rows; }
    int GetColumns() const { return columns; }

protected:
    // Sets the information text, broken into lines that fit the label's width.
    void SetInfoText(const wxString& text);
    void Finish(int code) { Finish(this, code); }
    // The y of the Save and Cancel buttons in the current client area.
    int ButtonTop() const;
    // Lays the table and the buttons out again in the client area the window really got.
    void OnClientSizeChanged(wxSizeEvent& event);

    int clientWidth = 0;
    int clientHeight = 0;
    int headerHeight = 74;
    int infoHeight = 50;
    int tableTop = 0;
    int bottomMargin = 70;
    int pictureWidth = 64;
    int pictureHeight = 64;
    DialogMode mode = DialogMode(0);
    wxGenericStaticBitmap* pictureBitmap = nullptr;
    wxStaticText* titleLabel = nullptr;
    wxStaticText* titleShadowLabel = nullptr;
    wxStaticText* infoLabel = nullptr;
    TableView* tableView = nullptr;
    int rows = 0;
    int columns = 0;
    wxButton* saveButton = nullptr;
    wxButton* cancelButton = nullptr;

private:
    wxDECLARE_EVENT_TABLE();
};

#endif
