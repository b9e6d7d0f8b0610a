#ifndef BRIMLOCK_CORE_BUILTINIMAGES_H
#define BRIMLOCK_CORE_BUILTINIMAGES_H

// The PNG pictures compiled into the program (images/*.png, listed in images/images.cmake).
struct BuiltInImage {
    const unsigned char* data;
    int length;
};

extern const BuiltInImage giApplication;    // 64 x 64: icon and thumbnail
extern const BuiltInImage giApplication24;  // 24 x 24
extern const BuiltInImage giAdd16, giCancel16, giCopy16, giEdit16, giEnvelope16, giGear16, giGlobe16, giSave16,
    giSkype16, giSwitch16;
extern const BuiltInImage giAccounts32, giFinancials32, giContacts32, giProducts32;
extern const BuiltInImage giRowAccounts, giRowAccountsSelected, giRowFinancials, giRowFinancialsSelected,
    giRowContacts, giRowContactsSelected, giRowProducts, giRowProductsSelected;  // 330 x 50
extern const BuiltInImage giPadIcon;    // a mobile device, for the welcome dialog
extern const BuiltInImage giCloudIcon;  // a cloud, for the welcome dialog

#endif
