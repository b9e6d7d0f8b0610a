// The application-wide key that enters every user key and the record key (declared with Global).
#include "core/app/global.h"
#include "core/crypto/bytearray.h"

// A format constant, not a secret: every build that opens the same files needs the same bytes.
ByteArray* ApplicationKey = ByteArray::ConvertStringToByteArray(wxString::FromUTF8(BRIMLOCK_APPLICATION_KEY_TEXT), 512);
