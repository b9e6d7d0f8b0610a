/*
 * Generates benchmark records from a fixed seed and turns them into an encrypted database file, a
 * KeePassXC import text and a summary of text lengths. One Generator's random stream feeds the
 * four Make functions in the order Generate calls them, so the content depends only on the seed
 * and on the exact sequence of draws. Records stay kind-neutral lists of name and value until
 * WithObject fills the program's record class through the FieldName tables; both the text lengths
 * and the database writer go through that path. WriteDatabase first saves an empty database, then
 * has worker threads fill copies of it into part files, and finally splices their table slots
 * behind the empty file's header.
 */
#include "bench/benchdata.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <thread>

#include "core/records/account.h"
#include "core/records/contact.h"
#include "core/store/database.h"
#include "core/records/financial.h"
#include "core/app/global.h"
#include "core/records/product.h"

namespace BenchData {
namespace {

// ---- word pools ----

const char* const Sites[] = {
    "mail.example.com", "shop.example.org", "news.example.net", "bank.example.com", "forum.example.org",
    "cloud.example.net", "travel.example.com", "music.example.org", "video.example.net", "games.example.com",
    "photos.example.org", "code.example.net", "books.example.com", "tickets.example.org", "insurance.example.net",
    "energy.example.com", "phone.example.org", "health.example.net", "school.example.com", "library.example.org",
    "taxes.example.gov", "parking.example.com", "fitness.example.org", "recipes.example.net", "market.example.de",
    "boutique.example.fr", "tienda.example.es", "negozio.example.it", "winkel.example.nl", "butik.example.se",
};
// Each pool has its plain ASCII part first and its multi-byte part (accents, Cyrillic, Japanese,
// emoji) after the marker: about one record in five is written by someone who uses the latter.
const char* const FirstNames[] = {"Anna", "Ben", "David", "Elena", "Farid", "Greta", "Hiroshi", "Ingrid", "Karin",
                                  "Luis", "Marta", "Nils", "Olga", "Pedro", "Quentin", "Rosa", "Ursula", "Viktor",
                                  "Wei", "Xenia", "Yusuf", nullptr, "Chloé", "Jürgen", "Søren", "Tomás", "Zoë",
                                  "Ольга", "Дмитрий", "さくら", "健太"};
const char* const LastNames[] = {"Andersson", "Bauer", "Costa", "Dubois", "Eriksen", "Fischer", "Hansen", "Ivanova",
                                 "Jansen", "Kowalski", "Nowak", "O'Brien", "Petrov", "Quinn", "Rossi", "Tanaka",
                                 "Ueda", "Vasquez", "Weber", "Xu", "Zimmermann", nullptr, "García", "Lefèvre",
                                 "Müller", "Schröder", "Yılmaz", "Смирнов", "Кузнецова", "佐藤", "鈴木"};
const char* const Streets[] = {"Main Street", "Station Road", "Calle Mayor", "Via Roma", "Kerkstraat", "Storgatan",
                               "Oak Avenue", "Mill Lane", "Lindenallee", "Boulevard Haussmann", nullptr,
                               "Hauptstraße", "Rue de l'Église", "Тверская улица", "銀座通り"};
const char* const Cities[] = {"Springfield", "Lyon", "Sevilla", "Torino", "Utrecht", "Portland", "Kraków", nullptr,
                              "München", "Göteborg", "Zürich", "Москва", "東京"};
const char* const Countries[] = {"USA", "Deutschland", "France", "Italia", "Nederland", "Sverige", "Schweiz",
                                 "Polska", "United Kingdom", nullptr, "España", "Österreich", "Россия", "日本"};
const char* const Organisations[] = {"Acme Corp", "Globex", "Initech", "Umbrella GmbH", "Stark Industries",
                                     "Wayne Enterprises", "Hooli", "Vandelay Industries", nullptr,
                                     "Müller & Söhne", "Société Générale d'Exemple", "株式会社サンプル", "ООО Пример"};
const char* const Jobs[] = {"Engineer", "Accountant", "Teacher", "Nurse", "Designer", "Sales Manager", "Lawyer",
                            "Pharmacist", "Architect", "Consultant", nullptr, "Ingénieure", "Geschäftsführer",
                            "Врач", "エンジニア"};
// Repeated entries such as "the" are drawn several times as often as single ones. The nullptr
// splits the pool into its ASCII part and its multi-byte part, as in the pools above.
const char* const Words[] = {
    "the", "account", "was", "opened", "in", "with", "security", "question", "answer", "is", "my", "first",
    "pet", "name", "call", "support", "before", "changing", "anything", "shared", "family", "plan", "renewal",
    "every", "year", "in", "March", "backup", "codes", "stored", "offline", "use", "the", "old", "address",
    "for", "deliveries", "two-factor", "enabled", "on", "phone", "PIN", "for", "the", "door", "is", "different",
    "customer", "number", "contract", "ends", "next", "spring", "remember", "to", "cancel", "trial", "invoice",
    "monthly", "limit", "raised", "after", "the", "move", "ask", "for", "Mrs", "Jensen", "at", "the", "branch",
    nullptr, "Kundennummer", "steht", "auf", "der", "Rechnung", "mot", "de", "passe", "changé", "après", "la",
    "fuite", "contraseña", "nueva", "desde", "enero", "パスワード", "変更", "済み", "пароль", "сменён", "в",
    "мае", "🙂", "🔑",
};
const char* const Categories[] = {"Software", "Operating system", "Office", "Games", "Antivirus", "Design",
                                  "Development", "Music", "Utilities", "Backup"};
// This pool has no nullptr marker, so its non-ASCII names can be picked even in records that use
// only the ASCII part of the pools.
const char* const ProductNames[] = {"PhotoStudio", "WordSmith", "CodeForge", "TaxHelper", "MapMaker", "BackupPro",
                                "GuardAV", "SoundDesk", "PlanIt", "Fotobearbeitung Plus", "Éditeur Pro", "画像編集"};

// Holds one mt19937 stream for the whole run. Every method draws from that stream, so adding,
// removing or reordering a draw in any Make function changes every record made after it for the
// same seed.
class Generator {
public:
    explicit Generator(uint32_t seed) : random(seed) {}

    // n must be positive. The result lies in 0..n-1 and advances the stream by one draw.
    int Below(int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); }
    // Chance(20) is true when the draw is 0..19, so about one call in five succeeds.
    bool Chance(int percent) { return Below(100) < percent; }
    // The record being made uses the multi-byte part of the pools, or only their ASCII part.
    void StartRecord() { international = Chance(20); }
    template <size_t N>
    std::string Pick(const char* const (&pool)[N])
    {
        // Counts the entries before the nullptr marker. A pool without a marker gives ascii == N,
        // so both modes draw from the whole pool.
        size_t ascii = 0;
        while (ascii < N && pool[ascii] != nullptr)
            ++ascii;
        const size_t size = international ? N : ascii;
        // For FirstNames, N is 31 and ascii is 21. An ASCII-only record draws from indices 0..20.
        // An international record draws from 0..30 and draws again when it lands on the marker at
        // 21.
        for (;;) {
            const char* word = pool[Below(static_cast<int>(size))];
            if (word != nullptr)
                return word;
        }
    }
    // Leading zeros are kept because the result is text. Digits(4) can give "0071".
    std::string Digits(int n)
    {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += static_cast<char>('0' + Below(10));
        return s;
    }
    std::string Letters(int n, const char* alphabet)
    {
        const int size = static_cast<int>(std::strlen(alphabet));
        std::string s;
        for (int i = 0; i < n; ++i)
            s += alphabet[Below(size)];
        return s;
    }
    // Gives 12 to 24 characters, since Below(13) is 0..12. The alphabet has no l, I, O, 0 or 1.
    std::string Password() { return Letters(12 + Below(13), "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789!#%&*+-=?@_"); }
    // The year runs from 2010 to 2025. The day is at most 28, so every month gets a valid date,
    // for example "2017-03-09".
    std::string Date() { return "20" + Two(10 + Below(16)) + "-" + Two(1 + Below(12)) + "-" + Two(1 + Below(28)); }
    std::string Stamp() { return Date() + "T" + Two(Below(24)) + ":" + Two(Below(60)) + ":" + Two(Below(60)); }
    // The country part runs from +1 to +98, for example "+49 301 5523 870".
    std::string Phone() { return "+" + std::to_string(1 + Below(98)) + " " + Digits(3) + " " + Digits(4) + " " + Digits(3); }
    // Drops the first label: "mail.example.com" gives "example.com". A site without a dot comes
    // back whole, because npos + 1 wraps to 0.
    std::string Host(const std::string& site) { return site.substr(site.find('.') + 1); }
    std::string Mail(const std::string& first, const std::string& last, const std::string& host)
    {
        return Ascii(first) + "." + Ascii(last) + std::to_string(Below(100)) + "@" + host;
    }
    // Notes as people write them: mostly a sentence or two, now and then a long story.
    std::string Note(int typical)
    {
        // The log-normal has median typical, so Note(20) usually gives about 20 or 21 words with a
        // long right tail. The 6 % case below forces 150 to 499 words, and the cap of 520 bounds
        // both cases.
        int words = 1 + static_cast<int>(std::lognormal_distribution<double>(std::log(typical), 0.9)(random));
        if (Chance(6))
            words = 150 + Below(350);
        words = std::min(words, 520);
        std::string text;
        for (int i = 0; i < words; ++i) {
            // No separator goes before the first word. Later words follow ". " with 8 % chance and
            // a space otherwise.
            text += i == 0 ? "" : (Chance(8) ? ". " : " ");
            text += Pick(Words);
        }
        return text + ".";
    }
    std::string Street() { return std::to_string(1 + Below(200)) + " " + Pick(Streets); }

private:
    std::mt19937 random;
    bool international = false;

    // Pads to two digits: 7 gives "07" and 12 gives "12".
    static std::string Two(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }
    // Letters of a name that can go into an e-mail address.
    static std::string Ascii(const std::string& name)
    {
        std::string s;
        for (char c : name)
            if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
                s += static_cast<char>(c | 0x20);
        return s.empty() ? "user" : s;
    }
};

// Empty values never become fields, which keeps the rule that a Record holds only non-empty
// fields.
void Add(Record& record, const char* name, const std::string& value)
{
    if (!value.empty())
        record.fields.emplace_back(name, value);
}

Record MakeAccount(Generator& g)
{
    // Fields are appended in the order of the Add calls below. Fill and KeePassXml look them up by
    // name, so the order only matters for the XML output.
    Record r{Accounts, {}};
    const std::string site = g.Pick(Sites);
    const std::string first = g.Pick(FirstNames), last = g.Pick(LastNames);
    Add(r, "provider", site);
    // 60 % of the ids are e-mail addresses at the site's domain. The rest are a first name from a
    // fresh draw followed by three digits.
    Add(r, "signInId", g.Chance(60) ? g.Mail(first, last, g.Host(site)) : g.Pick(FirstNames) + g.Digits(3));
    // This early return skips every later draw for the record, so the next record starts at a
    // different point in the stream.
    if (g.Chance(10))
        return r;  // kept in a hurry: where and who, nothing else
    if (g.Chance(45))
        Add(r, "accountInfo", g.Note(20));
    Add(r, "loginUrl", "https://" + site + (g.Chance(50) ? "/login" : "/account/sign-in?lang=en&return=%2Fhome"));
    Add(r, "variation", std::to_string(g.Below(5)));
    Add(r, "passwordLength", std::to_string(12 + g.Below(21)));
    Add(r, "punctuation", g.Chance(70) ? "1" : "0");
    if (g.Chance(33))
        Add(r, "password", g.Password());
    if (g.Chance(40))
        Add(r, "oldPassword", g.Password());
    Add(r, "automaticSignIn", g.Chance(20) ? "1" : "0");
    if (g.Chance(15))
        Add(r, "signInSequence", "{USERNAME}{TAB}{PASSWORD}{ENTER}");
    Add(r, "lastPasswordChange", g.Date());
    Add(r, "lastUpdate", g.Stamp());
    return r;
}

Record MakeContact(Generator& g)
{
    Record r{Contacts, {}};
    const std::string first = g.Pick(FirstNames), last = g.Pick(LastNames), organisation = g.Pick(Organisations);
    Add(r, "contactId", std::to_string(1000 + g.Below(900000)));
    // Gives Friends half of the time, Work a quarter and Family a quarter.
    Add(r, "group", g.Chance(50) ? "Friends" : (g.Chance(50) ? "Work" : "Family"));
    Add(r, "firstName", first);
    if (g.Chance(20))
        Add(r, "middleName", g.Pick(FirstNames));
    Add(r, "lastName", last);
    Add(r, "organization", organisation);
    Add(r, "address1", g.Street());
    if (g.Chance(25))
        Add(r, "address2", "Apt. " + std::to_string(1 + g.Below(40)));
    Add(r, "city", g.Pick(Cities));
    Add(r, "postalCode", g.Digits(5));
    Add(r, "country", g.Pick(Countries));
    if (g.Chance(50))
        Add(r, "birthDate", g.Date());
    Add(r, "cellPhone", g.Phone());
    Add(r, "homePhone", g.Phone());
    if (g.Chance(40))
        Add(r, "workPhone", g.Phone());
    Add(r, "personalEmail", g.Mail(first, last, "mail.example.com"));
    if (g.Chance(50))
        Add(r, "workEmail", g.Mail(first, last, "corp.example.net"));
    if (g.Chance(30))
        Add(r, "webSite", "https://www.example.org/~" + g.Digits(4));
    if (g.Chance(20))
        Add(r, "url1", "https://social.example.com/" + g.Digits(8));
    if (g.Chance(40))
        Add(r, "jobTitle", g.Pick(Jobs));
    Add(r, "lastUpdate", g.Stamp());
    return r;
}

Record MakeFinancial(Generator& g)
{
    Record r{Financials, {}};
    // accountType "1" marks a card and "0" marks a bank account. Routing number, BIC and IBAN are
    // only added for bank accounts.
    const bool card = g.Chance(50);
    Add(r, "accountType", card ? "1" : "0");
    // The ternary is wrapped in std::string so both branches have the same type.
    Add(r, "title", card ? std::string(g.Chance(50) ? "Visa " : "Mastercard ") + g.Pick(Organisations)
                         : "Checking " + g.Pick(Organisations));
    Add(r, "accountNumber", card ? g.Digits(4) + " " + g.Digits(4) + " " + g.Digits(4) + " " + g.Digits(4) : g.Digits(10));
    if (!card) {
        Add(r, "routingNumber", g.Digits(9));
        Add(r, "bicCode", g.Letters(8, "ABCDEFGHIJKLMNOPQRSTUVWXYZ"));
        Add(r, "iban", "DE" + g.Digits(2) + " " + g.Digits(4) + " " + g.Digits(4) + " " + g.Digits(4) + " " + g.Digits(4) + " " + g.Digits(2));
    }
    // A card gets a random MM/YY-shaped pair of digits. A bank account gets a full date.
    Add(r, "date", card ? g.Digits(2) + "/" + g.Digits(2) : g.Date());
    if (g.Chance(50))
        Add(r, "note", (card ? "PIN " + g.Digits(4) + ", CVC " + g.Digits(3) + ". " : std::string()) + g.Note(12));
    Add(r, "name", g.Pick(FirstNames) + " " + g.Pick(LastNames));
    if (g.Chance(50)) {
        Add(r, "address1", g.Street());
        Add(r, "city", g.Pick(Cities));
        Add(r, "postalCode", g.Digits(5));
        Add(r, "country", g.Pick(Countries));
    }
    Add(r, "phone", g.Phone());
    if (g.Chance(40))
        Add(r, "webSite", "https://" + g.Pick(Sites));
    Add(r, "lastUpdate", g.Stamp());
    return r;
}

Record MakeProduct(Generator& g)
{
    Record r{Products, {}};
    const std::string site = g.Pick(Sites);
    Add(r, "category", g.Pick(Categories));
    Add(r, "productName", g.Pick(ProductNames));
    Add(r, "version", std::to_string(1 + g.Below(20)) + "." + std::to_string(g.Below(10)));
    Add(r, "provider", g.Pick(Organisations));
    if (g.Chance(40))
        Add(r, "note", g.Note(10));
    Add(r, "ownerName", g.Pick(FirstNames) + " " + g.Pick(LastNames));
    const char* key = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    // Builds five groups of five characters joined by dashes, for example "AB3CD-EFGH2-…", from an
    // alphabet without I, O, 0 and 1.
    Add(r, "productCode", g.Letters(5, key) + "-" + g.Letters(5, key) + "-" + g.Letters(5, key) + "-" + g.Letters(5, key) + "-" + g.Letters(5, key));
    if (g.Chance(40))
        Add(r, "registrationCode", g.Letters(40, key));
    if (g.Chance(30))
        Add(r, "expirationDate", g.Date());
    Add(r, "email", "orders@" + g.Host(site));
    Add(r, "webSite", "https://" + site + "/products");
    if (g.Chance(40))
        Add(r, "url1", "https://" + site + "/download/" + g.Digits(6));
    Add(r, "lastUpdate", g.Stamp());
    return r;
}

// ---- the record classes ----

template <class R>
struct FieldName {
    // The field name as it appears in Record::fields.
    const char* name;
    // A pointer to the wxString member that receives the value, so one Fill works for every record
    // class.
    wxString R::*member;
};

const FieldName<Account> AccountFields[] = {
    {"provider", &Account::provider}, {"signInId", &Account::signInId}, {"accountInfo", &Account::accountInfo},
    {"loginUrl", &Account::loginUrl}, {"variation", &Account::variation},
    {"passwordLength", &Account::passwordLength}, {"punctuation", &Account::punctuation},
    {"password", &Account::password}, {"oldPassword", &Account::oldPassword},
    {"automaticSignIn", &Account::automaticSignIn}, {"signInSequence", &Account::signInSequence},
    {"lastPasswordChange", &Account::lastPasswordChange}, {"lastUpdate", &Account::lastUpdate}};
const FieldName<Contact> ContactFields[] = {
    {"contactId", &Contact::contactId}, {"group", &Contact::group}, {"firstName", &Contact::firstName},
    {"middleName", &Contact::middleName}, {"lastName", &Contact::lastName},
    {"organization", &Contact::organization}, {"address1", &Contact::address1},
    {"address2", &Contact::address2}, {"city", &Contact::city}, {"postalCode", &Contact::postalCode},
    {"country", &Contact::country}, {"birthDate", &Contact::birthDate}, {"cellPhone", &Contact::cellPhone},
    {"homePhone", &Contact::homePhone}, {"workPhone", &Contact::workPhone},
    {"personalEmail", &Contact::personalEmail}, {"workEmail", &Contact::workEmail},
    {"webSite", &Contact::webSite}, {"url1", &Contact::url1}, {"jobTitle", &Contact::jobTitle},
    {"lastUpdate", &Contact::lastUpdate}};
const FieldName<Financial> FinancialFields[] = {
    {"accountType", &Financial::accountType}, {"title", &Financial::title},
    {"accountNumber", &Financial::accountNumber}, {"routingNumber", &Financial::routingNumber},
    {"bicCode", &Financial::bicCode}, {"iban", &Financial::iban}, {"date", &Financial::date},
    {"note", &Financial::note}, {"name", &Financial::name}, {"address1", &Financial::address1},
    {"city", &Financial::city}, {"postalCode", &Financial::postalCode}, {"country", &Financial::country},
    {"phone", &Financial::phone}, {"webSite", &Financial::webSite}, {"lastUpdate", &Financial::lastUpdate}};
const FieldName<Product> ProductFields[] = {
    {"category", &Product::category}, {"productName", &Product::productName}, {"version", &Product::version},
    {"provider", &Product::provider}, {"note", &Product::note}, {"ownerName", &Product::ownerName},
    {"productCode", &Product::productCode}, {"registrationCode", &Product::registrationCode},
    {"expirationDate", &Product::expirationDate}, {"email", &Product::email}, {"webSite", &Product::webSite},
    {"url1", &Product::url1}, {"lastUpdate", &Product::lastUpdate}};

template <class R, size_t N>
void Fill(const Record& source, R& target, const FieldName<R> (&names)[N])
{
    // Each field is matched against the whole table, so the cost is fields × names. Field names
    // missing from the table are ignored, and values are decoded from UTF-8.
    for (const auto& field : source.fields)
        for (const FieldName<R>& name : names)
            if (field.first == name.name)
                target.*name.member = wxString::FromUTF8(field.second.c_str());
}

// Makes the record object of the record's kind and hands it to use; gives what use gives.
template <class Use>
auto WithObject(const Record& record, Use use)
{
    // Each branch builds a local object, fills it and returns use's result. The return type is
    // deduced from the first return, so use must return the same type for all four classes. Any
    // kind other than the three named ones is treated as an account.
    switch (record.kind) {
    case Financials: {
        Financial r;
        Fill(record, r, FinancialFields);
        return use(r);
    }
    case Contacts: {
        Contact r;
        Fill(record, r, ContactFields);
        return use(r);
    }
    case Products: {
        Product r;
        Fill(record, r, ProductFields);
        return use(r);
    }
    default: {
        Account r;
        Fill(record, r, AccountFields);
        return use(r);
    }
    }
}

// Overload resolution on the generic lambda's parameter type chooses the Database method that
// matches the record class.
int AddObject(Database& database, Account& r) { return database.AddAccount(&r); }
int AddObject(Database& database, Financial& r) { return database.AddFinancial(&r); }
int AddObject(Database& database, Contact& r) { return database.AddContact(&r); }
int AddObject(Database& database, Product& r) { return database.AddProduct(&r); }

// The combined string of a record, through its record class.
std::string CombinedText(const Record& record)
{
    // The returned length counts UTF-8 bytes, not characters.
    return WithObject(record, [](auto& r) { return std::string(r.GetCombinedString().utf8_str()); });
}

bool AddTo(Database& database, const Record& record)
{
    // Success means that the Database add call returned a non-negative value.
    return WithObject(record, [&](auto& r) { return AddObject(database, r) >= 0; });
}

std::vector<char> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file in binary. A missing or unreadable file gives an empty vector.
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Reads four bytes big-endian; the bytes 00 00 01 02 give 258. The caller must make sure offset +
// 4 is within the image.
uint32_t ReadCount(const std::vector<char>& image, size_t offset)
{
    uint32_t count = 0;
    for (int i = 0; i < 4; ++i)
        count = (count << 8) | static_cast<unsigned char>(image[offset + i]);
    return count;
}

// The slots of the four tables of a file image (written by this program: four counted tables).
bool TableSlots(const std::vector<char>& image, std::vector<std::vector<char>>& tables)
{
    if (image.size() < static_cast<size_t>(Database::HeaderLength))
        return false;
    // The tables start after the header and a key area. The key area's size is the byte at offset
    // 3 times twice EncryptedKeyLength.
    size_t offset = Database::HeaderLength + 2 * Database::EncryptedKeyLength * static_cast<unsigned char>(image[3]);
    tables.assign(4, {});
    for (int t = 0; t < 4; ++t) {
        if (offset + 4 > image.size())
            return false;
        // Each table is a four-byte record count followed by count × RecordSize bytes of slots.
        const size_t bytes = static_cast<size_t>(ReadCount(image, offset)) * Table::RecordSize;
        offset += 4;
        // A truncated image returns false instead of reading past its end. tables may already be
        // partly filled at that point.
        if (offset + bytes > image.size())
            return false;
        tables[t].assign(image.begin() + static_cast<long>(offset), image.begin() + static_cast<long>(offset + bytes));
        offset += bytes;
    }
    return true;
}


}  // namespace

std::vector<Record> Generate(int count, uint32_t seed)
{
    // One generator serves all records, so Generate(n) is the first n records of Generate(n + k)
    // with the same seed.
    Generator g(seed);
    std::vector<Record> records;
    records.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        // StartRecord must come before the kind roll, because it draws the international flag from
        // the same stream.
        g.StartRecord();
        // Rolls 0..39 make accounts, 40..69 contacts, 70..84 financial records and 85..99
        // products.
        const int roll = g.Below(100);
        if (roll < 40)
            records.push_back(MakeAccount(g));
        else if (roll < 70)
            records.push_back(MakeContact(g));
        else if (roll < 85)
            records.push_back(MakeFinancial(g));
        else
            records.push_back(MakeProduct(g));
    }
    return records;
}

std::vector<size_t> TextLengths(const std::vector<Record>& records)
{
    std::vector<size_t> lengths;
    lengths.reserve(records.size());
    for (const Record& record : records)
        lengths.push_back(CombinedText(record).size());
    return lengths;
}

LengthSummary Summarise(const std::vector<Record>& records)
{
    LengthSummary summary;
    std::vector<size_t> lengths = TextLengths(records);
    // With no records the summary stays all zero, which also avoids the division by records.size()
    // below.
    if (lengths.empty())
        return summary;
    for (const Record& record : records) {
        bool multiByte = false;
        for (const auto& field : record.fields)
            for (char c : field.second)
                multiByte = multiByte || (static_cast<unsigned char>(c) & 0x80) != 0;
        summary.multiByteRecords += multiByte ? 1 : 0;
    }
    std::sort(lengths.begin(), lengths.end());
    // For an even count this takes the upper middle element: four lengths give index 2.
    summary.median = lengths[lengths.size() / 2];
    // Ten lengths give index 9, which is the largest value.
    summary.p90 = lengths[lengths.size() * 9 / 10];
    summary.smallest = lengths.front();
    summary.largest = lengths.back();
    // Turns the count into a percentage truncated toward zero: 3 of 7 records give 42.
    summary.multiByteRecords = summary.multiByteRecords * 100 / records.size();
    return summary;
}

std::string Describe(const LengthSummary& summary)
{
    // snprintf cuts the text to 199 characters if the numbers are very wide.
    char text[200];
    std::snprintf(text, sizeof text,
                  "text lengths: median %zu B, 90th percentile %zu B, %zu to %zu B; %zu %% of records with "
                  "multi-byte text",
                  summary.median, summary.p90, summary.smallest, summary.largest, summary.multiByteRecords);
    return text;
}

bool WriteDatabase(const std::string& path, const std::vector<Record>& records, const std::string& user,
                   const std::string& password, int copies, int threads)
{
    const wxString file = wxString::FromUTF8(path.c_str()), userId = wxString::FromUTF8(user.c_str()),
                   secret = wxString::FromUTF8(password.c_str());
    {
        // The key seed is a fixed byte pattern, so every run produces the same keys.
        std::unique_ptr<ByteArray> seed(new ByteArray(Database::KeyLength));
        for (int i = 0; i < seed->length; ++i)
            seed->data[i] = static_cast<unsigned char>(31 * i + 7);
        // The empty database is saved and closed at the end of this block. The workers below load
        // it from disk, so they all share its header and keys.
        std::unique_ptr<Database> empty(Database::CreateDatabase(file, seed.get(), userId, secret));
        if (empty == nullptr || !empty->Save(true, true))
            return false;
    }
    // Encrypting a record costs milliseconds: the parts are written by copies of the empty database
    // (same keys) on several threads, and their slots spliced behind its header.
    threads = std::max(1, std::min(threads, static_cast<int>(records.size())));
    // threads has been clamped to 1..records.size(). With no records it is still 1, so one worker
    // writes an empty part.
    std::vector<std::string> parts(static_cast<size_t>(threads));
    // Holds char rather than bool: each thread writes only its own element, and std::vector<bool>
    // packs elements into shared words.
    std::vector<char> failed(static_cast<size_t>(threads), 0);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        parts[t] = path + ".part" + std::to_string(t);
        // The capture is by reference, which relies on join() below running before parts, failed,
        // records and the strings go out of scope.
        workers.emplace_back([&, t] {
            Database* loaded = nullptr;
            // Each thread works on its own loaded copy of the database, so no Database object is
            // shared between threads.
            if (Database::Load(loaded, file) != 0 || !loaded->SignIn(userId, secret)) {
                delete loaded;
                failed[t] = 1;
                return;
            }
            std::unique_ptr<Database> part(loaded);
            // Splits the records into contiguous slices. Ten records on four threads give 0–2,
            // 2–5, 5–7 and 7–10, and splicing them back in thread order keeps the original order
            // within each kind.
            const size_t begin = records.size() * t / threads, end = records.size() * (t + 1) / threads;
            for (size_t i = begin; i < end; ++i)
                failed[t] |= AddTo(*part, records[i]) ? 0 : 1;
            // Saving under a new path leaves the shared empty file untouched while the other
            // threads may still be loading it.
            part->SetDatabasePath(wxString::FromUTF8(parts[t].c_str()));
            failed[t] |= part->Save(true, false) ? 0 : 1;
        });
    }
    for (std::thread& worker : workers)
        worker.join();

    std::vector<char> image = ReadFile(path);
    std::vector<std::vector<char>> tables(4);
    // Any failed worker makes the whole write fail, and no part is spliced in that case.
    bool ok = std::find(failed.begin(), failed.end(), 1) == failed.end();
    for (int t = 0; t < threads && ok; ++t) {
        std::vector<std::vector<char>> slots;
        ok = TableSlots(ReadFile(parts[t]), slots);
        // Appends this part's slots to each kind's table in thread order.
        for (int k = 0; k < 4 && ok; ++k)
            tables[k].insert(tables[k].end(), slots[k].begin(), slots[k].end());
    }
    // Removes the part files in every outcome, including failure.
    for (const std::string& part : parts)
        std::remove(part.c_str());
    std::vector<std::vector<char>> none;
    // Checks that the empty file's image is complete before the byte at offset 3 is read and the
    // image is cut.
    if (!ok || !TableSlots(image, none))
        return false;
    // Keeps only the header and key area. The table section is rebuilt below.
    image.resize(Database::HeaderLength + 2 * Database::EncryptedKeyLength * static_cast<unsigned char>(image[3]));
    for (const std::vector<char>& slots : tables) {
        // Writes the count already multiplied by copies: 300 slots with copies 3 give 900, and the
        // slots are written three times in a row.
        const uint32_t count = static_cast<uint32_t>(slots.size() / Table::RecordSize * copies);
        for (int shift = 24; shift >= 0; shift -= 8)
            image.push_back(static_cast<char>((count >> shift) & 0xff));
        for (int c = 0; c < copies; ++c)
            image.insert(image.end(), slots.begin(), slots.end());
    }
    // Overwrites the empty database with the spliced image. The result reflects the stream's state
    // after the write.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(image.data(), static_cast<std::streamsize>(image.size()));
    return static_cast<bool>(out);
}

const char* const User = "bench";
const char* const Password = "bench password";

std::string RecordsFile(int records)
{
    const std::string name = "/records-" + std::to_string(records) + ".edb";
    // A file in the BRIMLOCK_BENCH_DATA folder is only used if it already exists there. Otherwise
    // the temporary folder below is used.
    const char* folder = std::getenv("BRIMLOCK_BENCH_DATA");
    if (folder != nullptr && std::ifstream(std::string(folder) + name).good())
        return std::string(folder) + name;
    // The folder is created once per process, on first use; later calls reuse it and any files
    // already written into it.
    static const std::string made = [] {
        char pattern[] = "/tmp/brimlock-bench-data-XXXXXX";
        return std::string(mkdtemp(pattern));
    }();
    const std::string path = made + name;
    if (!std::ifstream(path).good()) {
        // At most 10,000 distinct records are generated, and copies is the integer quotient:
        // 50,000 records mean 10,000 distinct ones written five times. hardware_concurrency() may
        // return 0, and WriteDatabase then uses one thread.
        const int distinct = records > 10000 ? 10000 : records;
        WriteDatabase(path, Generate(distinct), User, Password, records / distinct,
                      static_cast<int>(std::thread::hardware_concurrency()));
    }
    return path;
}

std::string KeePassXml(const std::vector<Record>& records)
{
    // Which field of each kind is the entry's title, user name, password, URL and notes.
    struct Standard {
        const char* title;
        const char* userName;
        const char* password;
        const char* url;
        const char* notes;
    };
    // Rows are indexed by Kind, so their order must follow the enum: accounts, financial records,
    // contacts, products.
    const Standard standard[4] = {
        {"provider", "signInId", "password", "loginUrl", "accountInfo"},
        {"title", "name", "", "webSite", "note"},
        {"lastName", "personalEmail", "", "webSite", ""},
        {"productName", "ownerName", "registrationCode", "webSite", "note"},
    };
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KeePassFile><Meta><Generator>bench</Generator></Meta>"
                      "<Root><Group><Name>Root</Name>\n";
    for (const Record& record : records) {
        const Standard& s = standard[record.kind];
        const char* keys[5] = {s.title, s.userName, s.password, s.url, s.notes};
        const char* names[5] = {"Title", "UserName", "Password", "URL", "Notes"};
        xml += "<Entry>";
        for (const auto& field : record.fields) {
            std::string key = field.first;
            // A field whose name is one of the kind's standard keys gets KeePass's name for it.
            // Every other field keeps its own name as an extra string.
            for (int k = 0; k < 5; ++k)
                if (field.first == keys[k])
                    key = names[k];
            // Only the value is escaped. The key is either a KeePass name or a field name from the
            // Make functions.
            xml += "<String><Key>" + key + "</Key><Value>" + XmlEscape(field.second) + "</Value></String>";
        }
        xml += "</Entry>\n";
    }
    return xml + "</Group></Root></KeePassFile>\n";
}

// Exposes the account table to code outside this file, since Fill and AccountFields are only
// visible here.
void FillAccount(const Record& record, Account& account) { Fill(record, account, AccountFields); }

// Works byte by byte, so UTF-8 sequences pass through unchanged. Apostrophes are left as they are.
std::string XmlEscape(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

}  // namespace BenchData
