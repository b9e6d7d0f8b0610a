// The pictures, fonts and colours of Global, and their creation at start-up.
#include <wx/font.h>
#include <wx/image.h>

#include "core/desktop/builtinimages.h"
#include "core/app/global.h"

wxIcon Global::ApplicationIcon;
wxBitmap Global::ApplicationBitmap;
wxBitmap Global::ApplicationThumbnail;
wxBitmap Global::BitmapAdd, Global::BitmapCancel, Global::BitmapCopy, Global::BitmapEdit, Global::BitmapEnvelope,
    Global::BitmapGear, Global::BitmapGlobe, Global::BitmapSave, Global::BitmapSkype, Global::BitmapSwitch;
wxBitmap Global::BitmapAccounts, Global::BitmapFinancials, Global::BitmapContacts, Global::BitmapProducts;
wxBitmap Global::BitmapRowAccounts, Global::BitmapRowFinancials, Global::BitmapRowContacts, Global::BitmapRowProducts;
wxBitmap Global::BitmapRowAccountsSelected, Global::BitmapRowFinancialsSelected, Global::BitmapRowContactsSelected,
    Global::BitmapRowProductsSelected;

wxFont Global::FontTab, Global::FontDetailLabel, Global::FontDetailText, Global::FontDetailTitle,
    Global::FontDetailSubtitle, Global::FontRecordTableTitle, Global::FontRecordTableSubtitle;

wxColour Global::ColourDialogTitle, Global::ColourDialogLabel, Global::ColourDialogText, Global::ColourDialogButton,
    Global::ColourDialogBackground, Global::ColourButton, Global::ColourDetailLabel, Global::ColourDetailText,
    Global::ColourDetailTitle, Global::ColourDetailSubtitle, Global::ColourRecordTableTitle,
    Global::ColourRecordTableSubtitle, Global::ColourInputBackgroundView, Global::ColourInputBackgroundEdit,
    Global::ColourInputBackgroundError;

namespace {

wxFont SerifFont(int points, wxFontStyle style, wxFontWeight weight)
{
    return wxFont(points, wxFONTFAMILY_ROMAN, style, weight, false, wxEmptyString, wxFONTENCODING_DEFAULT);
}

}  // namespace

void Global::CreateFontsAndColours()
{
    // One size per role, chosen so that a line, descenders included, fits the box the fixed layouts give
    // it also when the desktop draws text 1.25 times as large: a form's rows are 22 pixels high (a line
    // of 10-point DejaVu Serif is 16 pixels there, 20 at 1.25), a list row's title 25 and its subtitle
    // 22, a page's title 28. Texts never shrink to fit: the layouts make room for them
    // (controls/fittingtext.h).
    FontTab = SerifFont(15, wxFONTSTYLE_ITALIC, wxFONTWEIGHT_BOLD);
    FontDetailLabel = SerifFont(10, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL);
    FontDetailText = SerifFont(10, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL);
    FontDetailTitle = SerifFont(14, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD);
    FontDetailSubtitle = SerifFont(10, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD);
    FontRecordTableTitle = SerifFont(12, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL);
    FontRecordTableSubtitle = SerifFont(10, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL);

    // The values of the classic colour names; taken as numbers, since the toolkit's colour database
    // now gives "LIGHT GRAY" a lighter grey.
    const wxColour white(255, 255, 255), black(0, 0, 0), blue(0, 0, 255), lightGray(192, 192, 192),
        yellow(255, 255, 0);
    ColourDialogTitle = white;
    ColourDialogLabel = black;
    ColourDialogText = blue;
    ColourDialogButton = black;
    ColourDialogBackground = lightGray;
    ColourButton = black;
    ColourDetailLabel = black;
    ColourDetailText = blue;
    ColourDetailTitle = black;
    ColourDetailSubtitle = blue;
    ColourRecordTableTitle = white;
    ColourRecordTableSubtitle = yellow;
    ColourInputBackgroundView = white;
    ColourInputBackgroundEdit = wxColour(255, 254, 154);
    ColourInputBackgroundError = wxColour(255, 128, 128);
}

bool Global::LoadBuiltInImages()
{
    const struct {
        wxBitmap* bitmap;
        const BuiltInImage& image;
        int width, height;
    } pictures[] = {
        {&ApplicationBitmap, giApplication24, 24, 24},
        {&ApplicationThumbnail, giApplication, 64, 64},
        {&BitmapAdd, giAdd16, 16, 16},
        {&BitmapCancel, giCancel16, 16, 16},
        {&BitmapCopy, giCopy16, 16, 16},
        {&BitmapEdit, giEdit16, 16, 16},
        {&BitmapEnvelope, giEnvelope16, 16, 16},
        {&BitmapGear, giGear16, 16, 16},
        {&BitmapGlobe, giGlobe16, 16, 16},
        {&BitmapSave, giSave16, 16, 16},
        {&BitmapSkype, giSkype16, 16, 16},
        {&BitmapSwitch, giSwitch16, 16, 16},
        {&BitmapAccounts, giAccounts32, 32, 32},
        {&BitmapFinancials, giFinancials32, 32, 32},
        {&BitmapContacts, giContacts32, 32, 32},
        {&BitmapProducts, giProducts32, 32, 32},
        {&BitmapRowAccounts, giRowAccounts, 330, 50},
        {&BitmapRowFinancials, giRowFinancials, 330, 50},
        {&BitmapRowContacts, giRowContacts, 330, 50},
        {&BitmapRowProducts, giRowProducts, 330, 50},
        {&BitmapRowAccountsSelected, giRowAccountsSelected, 330, 50},
        {&BitmapRowFinancialsSelected, giRowFinancialsSelected, 330, 50},
        {&BitmapRowContactsSelected, giRowContactsSelected, 330, 50},
        {&BitmapRowProductsSelected, giRowProductsSelected, 330, 50},
    };
    bool allLoaded = LoadIcon(giApplication.data, giApplication.length, ApplicationIcon);
    for (const auto& p : pictures)
        allLoaded &= LoadBitmap(p.image.data, p.image.length, p.width, p.height, p.width, p.height, *p.bitmap);
    return allLoaded;
}
