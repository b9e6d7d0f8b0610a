#ifndef BRIMLOCK_CORE_GLOBAL_H
#define BRIMLOCK_CORE_GLOBAL_H

// Application-wide state: static members only, never instantiated.
//
// The declarations of the pictures, fonts and colours need the GUI headers, but their definitions
// live in the brimlock_core_ui library: code that links only brimlock_core never touches them and
// so needs no display.

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/datetime.h>
#include <wx/event.h>
#include <wx/font.h>
#include <wx/gdicmn.h>
#include <wx/icon.h>
#include <wx/string.h>
#include <wx/thread.h>

#include "core/bytearray.h"

class Database;
class CloudBase;
class MainFrame;
class TouchScreenFrame;
class wxClipboard;
class wxTimer;

// Queued by the record pages to the main window after each downloaded image.
wxDECLARE_EVENT(EVT_PROGRESSBAR, wxCommandEvent);

// The fixed 512-byte application-wide key that enters every user key and the record key.
extern ByteArray* ApplicationKey;

class Global {
public:
    Global() = delete;

    // ---- constant texts and values ----
    static wxString AppTitle;
    static wxString Version;
    static wxString UrlEmpty;
    static wxString UrlHome;
    static wxString UrlDownload;
    static wxString UrlTipsAndTricks;
    static wxString UrlAppStoreiOS;

    // ---- database version and cloud service names ----
    static const unsigned char DatabaseVersionMajor;
    static const unsigned char DatabaseVersionMinor;
    static const unsigned char DatabaseVersionBuild;
    static wxString CloudServiceName_Disabled;
    static wxString CloudServiceName_Apple;
    static wxString CloudServiceName_Dropbox;
    static wxString CloudServiceName_Default;

    // ---- paths and names ----
    static wxString AppFilePath;
    static wxString AppPath;
    static wxString AppFileName;
    static wxString AppFileExtension;
    static wxString AppDataPath;
    static wxString DatabaseFileName;
    static wxString DatabasePath;
    static wxString CloudDatabaseName;
    static wxString SkypePath;
    static wxString BundleIdentifier;

    // ---- objects, pointers and flags ----
    static Database* DatabaseInstance;
    static Database* CloudDatabaseInstance;
    static CloudBase* CloudInstance;
    static ::MainFrame* MainFrame;
    static TouchScreenFrame* TouchScreen;
    static wxClipboard* Clipboard;
    static wxTimer* ProcessingTimer;
    static wxMutex* AutoSigninSync;
    static wxMutex* SynchronizationLock;
    static wxMutex* ClipboardLock;
    static wxDateTime ClipboardAutoClearTime;
    static bool CloudCredentialsUpdated;
    static bool CloudUpdateInProgress;
    static int ExitCode;
    static int ScreenWidth;
    static int ScreenHeight;
    static wxSize ControlDatePickerSize;

    // ---- pictures, fonts and colours (defined in brimlock_core_ui) ----
    static wxIcon ApplicationIcon;
    static wxBitmap ApplicationBitmap;
    static wxBitmap ApplicationThumbnail;
    static wxBitmap BitmapAdd, BitmapCancel, BitmapCopy, BitmapEdit, BitmapEnvelope, BitmapGear, BitmapGlobe,
        BitmapSave, BitmapSkype, BitmapSwitch;
    static wxBitmap BitmapAccounts, BitmapFinancials, BitmapContacts, BitmapProducts;
    static wxBitmap BitmapRowAccounts, BitmapRowFinancials, BitmapRowContacts, BitmapRowProducts;
    static wxBitmap BitmapRowAccountsSelected, BitmapRowFinancialsSelected, BitmapRowContactsSelected,
        BitmapRowProductsSelected;
    static wxFont FontTab, FontDetailLabel, FontDetailText, FontDetailTitle, FontDetailSubtitle,
        FontRecordTableTitle, FontRecordTableSubtitle;
    static wxColour ColourDialogTitle, ColourDialogLabel, ColourDialogText, ColourDialogButton,
        ColourDialogBackground, ColourButton, ColourDetailLabel, ColourDetailText, ColourDetailTitle,
        ColourDetailSubtitle, ColourRecordTableTitle, ColourRecordTableSubtitle, ColourInputBackgroundView,
        ColourInputBackgroundEdit, ColourInputBackgroundError;

    // ---- small helpers ----
    static bool IsSignedIn();
    static wxString GetUrlHyperlinkText(wxString url);
    static wxString ConverStringToMultilineText(const wxString& text, int width);

    // ---- random material and computer identity ----
    static int GenerateRandomSeed();
    static ByteArray* GenerateRandomByteArray(int size);
    static wxString GenerateRandomString(int size);
    static wxString GetCpuId();
    static wxString GetComputerId();
    // Every random byte comes from the operating system's cryptographic generator (never rand()).
    static void FillRandomBytes(unsigned char* out, size_t n);
    // The seed formula on given clock readings: |(millis low 32 bits, signed) rem 1000| x 10^6
    // + seconds rem 10^6.
    static int RandomSeedFromClock(long long localMillis, long long seconds);
    // CPUID leaf 0's EBX, ECX, EDX as 24 hex digits, each register least significant byte first;
    // supported false (no CPUID instruction) gives a fixed text, so the identity stays stable.
    static wxString CpuIdFromRegisters(bool supported, unsigned int ebx, unsigned int ecx, unsigned int edx);

    // ---- combined strings (the text form of records) ----
    // Appends the length of text (in UTF-16 code units), ";" and text.
    static void AddTextToCombinedString(wxString& combined, const wxString& text);
    // Takes the next field off the front of combined into text; a malformed field (no ";", a
    // negative length, a length beyond what remains) leaves combined unchanged and text empty.
    static void ExtractTextFromCombinedString(wxString& combined, wxString& text);

    // ---- further sections are added by the parts that own them ----
};

#endif
