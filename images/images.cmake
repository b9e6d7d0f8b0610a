# The pictures built into the program: file name, then the name of its data in the program.
set(BRIMLOCK_IMAGES
  application.png           giApplication
  application24.png         giApplication24
  add16.png                 giAdd16
  cancel16.png              giCancel16
  copy16.png                giCopy16
  edit16.png                giEdit16
  envelope16.png            giEnvelope16
  gear16.png                giGear16
  globe16.png               giGlobe16
  save16.png                giSave16
  skype16.png               giSkype16
  switch16.png              giSwitch16
  accounts32.png            giAccounts32
  financials32.png          giFinancials32
  contacts32.png            giContacts32
  products32.png            giProducts32
  row-accounts.png          giRowAccounts
  row-accounts-selected.png giRowAccountsSelected
  row-financials.png        giRowFinancials
  row-financials-selected.png giRowFinancialsSelected
  row-contacts.png          giRowContacts
  row-contacts-selected.png giRowContactsSelected
  row-products.png          giRowProducts
  row-products-selected.png giRowProductsSelected
  ipad-icon.png             giPadIcon
  icloud-icon.png           giCloudIcon
)
