#ifndef BRIMLOCK_CORE_GLOBAL_H
#define BRIMLOCK_CORE_GLOBAL_H

// Application-wide state: static members only, never instantiated.
//
// The declarations of the pictures, fonts and colours need the GUI headers, but their definitions
// live in the brimlock_core_ui library: code that links only brimlock_core never touches them and
// so needs no display.

#include <atomic>

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/datetime.h>
#include <wx/event.h>
#include <wx/font.h>
#include <wx/gdicmn.h>
#include <wx/icon.h>
#include <wx/string.h>
#include <wx/thread.h>

class ByteArray;
class Database;
class CloudBase;
class MainFrame;
class TouchScreenFrame;
class wxClipboard;
class wxImage;
class wxTimer;

// Queued by the record pages to the main window after each downloaded image.
wxDECLARE_EVENT(EVT_PROGRESSBAR, wxCommandEvent);

// What Global::SynchronizeCloudDatabase did.
enum CloudSyncResult {
    // The local copy could not be written over the cloud copy (an upload, or the upload after a merge
    // both ways): the cloud copy stays as it was, and the next call tries again. After a merge the
    // local copy holds the merged records.
    CloudSync_UploadFailed = -3,
    // The merged local copy could not be written, or a copy's records could not be read from its file:
    // both copies stay as they were, nothing is reported and nothing is uploaded (the next call merges
    // again).
    CloudSync_LocalSaveFailed = -2,
    CloudSync_Mismatch = -1,         // the cloud copy belongs to another database; it was released
    CloudSync_NothingToDo = 0,       // no local copy, no cloud copy, or nobody signed in
    CloudSync_InStep = 1,
    CloudSync_Uploaded = 2,          // only the local copy changed; it was written over the cloud copy
    CloudSync_MergedFromCloud = 3,   // only the cloud copy changed; merged into the local copy
    CloudSync_MergedBothWays = 4,    // both changed; merged and written to both
};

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
    // The program's set-up of the process before the toolkit or any thread starts (the program, the
    // window tests and the benchmarks that draw call it first):
    // - The records are made on the worker threads that decrypt them; left to itself the C library
    //   gives every worker a memory arena of its own, whose free space (the decrypted texts between
    //   the records) it keeps, a good third of the memory of a large database. Two arenas keep the
    //   decryption as fast.
    // - The windows draw without OpenGL, which the program never uses, so the toolkit does not load
    //   the graphics driver (with a software renderer some 50 MB) only to look at its visuals. A
    //   GDK_GL the user set is kept.
    static void PrepareProcess();
    // After the toolkit started: the programs this one starts (a browser, a mail or phone program)
    // do not inherit the GDK_GL that PrepareProcess set.
    static void ToolkitStarted();
    static bool IsSignedIn();
    // Puts a changed clone of the open database, already saved, in the open database's place and
    // destroys the old one. Every writer (the record pages, the import) swaps through here.
    static void ReplaceDatabaseInstance(Database* saved);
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

    // ---- synchronisation lock (serialises changes of the open database against the cloud) ----
    // TryLock waits up to about 200 ms, then warns the user and returns false. Every true from TryLock or
    // a start-of-saving function must be followed by exactly one Unlock from the same thread.
    static bool CloudSynchronization_TryLock();
    static void CloudSynchronization_Unlock();
    static bool CloudSynchronization_RecordStartEditing(bool volatile* changed);
    static bool CloudSynchronization_CredetialsStartEditing();
    static bool CloudSynchronization_RecordStartSavingData(bool volatile* changed);
    static bool CloudSynchronization_CredetialsStartSavingData();
    static void CloudSynchronizationRequest();
    // Waits for mutex until it is taken (true, held) or timeoutSeconds have passed (false); tries every
    // intervalSeconds (0 or less: 0.02). Times are measured in milliseconds. False for a null mutex.
    static bool LockAcquire(wxMutex* mutex, double timeoutSeconds, double intervalSeconds);

    // ---- merging the local and the cloud copy (core/store/database_merge.cpp) ----
    // Brings DatabaseInstance and CloudDatabaseInstance in step (a CloudSyncResult). The caller holds
    // SynchronizationLock and calls it off the main thread. Statuses, the list of changes and the
    // replaced local database go to the shell through ShellServices.
    static int SynchronizeCloudDatabase(bool force);
    // Changes whenever the record pages stop showing what a cloud data update was computed against:
    // the open database was released, or the pages were filled from it anew. A data update applies
    // only while the value it carries is still current.
    static std::atomic<unsigned> OpenDatabaseGeneration;

    // ---- generated passwords ----
    static const char* const PasswordAlphanumeric;
    static const char* const PasswordSpecCharacters;
    static wxString ConvertByteArrayIntoValidPassword(ByteArray* bytes, bool punctuation);

    // ---- pictures (defined in brimlock_core_ui) ----
    // Pictures are decoded only when their format is one of PNG, GIF, JPEG, BMP, ICO and CUR and their
    // declared size stays within the limits of ImageProbe ((core/pictures/imageprobe.h)); anything else fails like
    // a picture that does not decode. GIF is decoded by GifDecoder, not by the toolkit.
    static bool LoadImageW(unsigned char const* data, int length, wxImage& image);
    static bool LoadIcon(unsigned char const* data, int length, wxIcon& icon);
    static bool LoadIcon(wxString path, wxIcon& icon);
    // Fits the image into the boxes as the bitmap loaders do (scaled down into the largest box, or up
    // into the smallest, then centred on a transparent picture of the largest box's size). Touches no
    // bitmap, so any thread may fit an image it alone holds.
    static bool FitImage(wxImage& image, int maxWidth, int maxHeight, int minWidth, int minHeight);
    static bool LoadBitmapFromImage(wxImage image, int maxWidth, int maxHeight, int minWidth, int minHeight,
                                    wxBitmap& bitmap);
    static wxBitmap GetTransparentBitmap(int width, int height);
    static bool LoadBitmap(unsigned char const* data, int length, int maxWidth, int maxHeight, int minWidth,
                           int minHeight, wxBitmap& bitmap);
    static bool LoadBitmap(wxString path, int maxWidth, int maxHeight, int minWidth, int minHeight,
                           wxBitmap& bitmap);
    // Fills the application icon and every picture above from the PNG pictures built into the program,
    // each at its fixed size; the shell calls it once at start-up after registering the image handlers.
    // False when any picture did not load (it then holds the transparent picture of its size).
    static bool LoadBuiltInImages();
    // Creates the shared fonts and colours with their fixed values; the shell calls it at start-up.
    static void CreateFontsAndColours();

    // ---- clipboard (defined in brimlock_core_ui) ----
    // secret: the text is a password, old password, sign-in id, certificate or security token. It is then
    // offered to the desktop marked as secret (so clipboard managers do not keep it) and is not flushed,
    // so it does not outlive the program or the automatic clearing.
    static void CopyToClipboard(wxClipboard* clipboard, wxString const& text, bool secret = false);
    static void SetClipboardAutoClear();
    // Reads the clipboard's text into text (its old value wiped) without a copy freed unwiped: a paste
    // may be a password. False, and text unchanged, when the clipboard holds no text.
    static bool ReadClipboardText(wxString& text);
    // Copying an empty text empties the clipboard, but only while this program still owns it.
    // The clipboard part of the processing timer's tick: once the deadline has passed, empties the
    // clipboard (never another program's text) and drops the deadline, so later ticks do nothing.
    static void ProcessClipboardAutoClear();

    // ---- phone calls (defined in brimlock_core_ui) ----
    // 0 when the call was started (or number is empty); -1 when the Skype program was not found;
    // -2 when number is neither a phone number nor a Skype name (nothing is started).
    static int SkypeCall(wxString number);
    static void PhoneCallError(int code);

    // ---- further sections are added by the parts that own them ----
};

#endif
