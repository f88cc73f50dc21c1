/*
 * Builds synthetic contact-log rows from a seed. The constructor draws a fixed pool of stations
 * (callsign, name, place, grid, DXCC, address) from weighted country tables. row() turns a row
 * index into the 22 text columns by combining a per-index timestamp, a skewed pick from that pool
 * and weighted picks from the mode, band, remark, net and QSL tables. Every random draw comes from
 * a SplitMix64 seeded by mix() of the seed, a salt and, for per-row streams, the index, so rows
 * can be produced in any order and repeat exactly. entry_order() permutes indexes for insertion,
 * generate_rows() materialises a whole log, and the date helpers convert between calendar dates
 * and day counts.
 */
#include "bench/log_generator.h"

#include "adif/field_table.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace qso::bench {
namespace {

// Column positions, as in the Contacts table.
enum Col {
    // One enumerator per LogRow slot, 22 in all to match kLogColumns; row() indexes out[] with
    // these, so reordering them moves values between columns.
    cDate, cTime, cCallsign, cFrequency, cMode, cBand, cDXCC, cHisRst, cMyRst, cName,
    cCity, cCounty, cGrid, cState, cQslS, cQslR, cRemarks, cAddress, cNetName, cOperator,
    cQslInfo, cQslMessage
};

// Passes b through an odd multiplier and an offset, XORs the result into a and returns one
// SplitMix64 output, so neighbouring indexes passed as b give unrelated-looking seeds for their
// streams.
std::uint64_t mix(std::uint64_t a, std::uint64_t b) {
    SplitMix64 r(a ^ (b * 0xD1B54A32D192ED03ULL + 0x8CB92BA72F3D8DD7ULL));
    return r.next();
}

// Salts keep the streams of one row independent of each other.
constexpr std::uint64_t kSaltStations = 0x53544154494F4E53ULL;
constexpr std::uint64_t kSaltRow = 0x524F570000000001ULL;
constexpr std::uint64_t kSaltSlot = 0x534C4F5400000002ULL;
constexpr std::uint64_t kSaltTie = 0x5449450000000003ULL;
constexpr std::uint64_t kSaltShuffle = 0x5348554646000004ULL;
constexpr std::uint64_t kSaltAddress = 0x4144445200000005ULL;

// Lines a long address grows by: routes, notes and greetings of the kind
// QSL managers leave, with the bytes a backup must copy as they stand.
const std::vector<std::string_view> kAddressLines{
    "c/o QSL Bureau, P.O. Box 73",
    "Direct only with SAE + 2 green stamps <no IRC>",
    "Via LoTW; paper cards: see QRZ.com page",
    "Postfach 12 34, D-12345 Musterstadt",
    "Apt. 5B, 1234 Long Antenna Road",
    "Old address until 2019: 88 Ridge St.",
    "Manager: K1MGR (ex N1ABC) - 100% QSL",
    "Tel. +1 555 0100; e-mail: qsl@example.org",
};

template <class T>
const T& pick(SplitMix64& rng, const std::vector<T>& v) {
    // Uniform choice among the elements; v must not be empty.
    return v[rng.below(v.size())];
}

// A table entry chosen with probability weight divided by the sum of weights in its table; an
// empty text is a real outcome and leaves the column blank.
struct Weighted {
    std::string_view text;
    unsigned weight;
};

// Draws r in [0, total) and walks the table, subtracting weights until r falls inside one. With
// sent {Y 400, N 400, R 50, "" 150}, r = 820 skips Y (420 left) and N (20 left) and lands on R.
// Entries of weight zero are never chosen.
std::string_view pick_weighted(SplitMix64& rng, const std::vector<Weighted>& table) {
    unsigned total = 0;
    for (const auto& w : table) total += w.weight;
    auto r = static_cast<unsigned>(rng.below(total));
    for (const auto& w : table) {
        if (r < w.weight) return w.text;
        r -= w.weight;
    }
    // Since r < total, the loop has already returned whenever the weights sum above zero.
    return table.back().text;
}

// Selects the street-name list and whether a street line puts the house number first (English,
// Other) or after the name.
enum class Lang { English, German, French, Spanish, Portuguese, Italian, Nordic, Other };

struct Prefix {
    std::string_view text;
    bool ends_in_digit;  // HB9, KH6: no call-area digit follows
};

// state and county may be empty; they go unchanged into the State and County columns, and a
// US-style town line adds ", ST" only when state is set.
struct Place {
    std::string_view city;
    std::string_view state;
    std::string_view county;
};

// weight is relative to the sum over the table (pick_country); dxcc is copied as text into the
// DXCC column for most stations; prefixes, names, places and grid_fields must each be non-empty
// because the constructor picks from them.
struct Country {
    unsigned weight;
    std::string_view dxcc;
    Lang lang;
    bool us_address;  // "City, ST 12345" rather than "12345 City"
    std::vector<Prefix> prefixes;
    std::vector<std::string_view> names;
    std::vector<Place> places;
    std::vector<std::string_view> grid_fields;
};

// Bytes 128-255 are Latin-1 (the ANSI code page the log is kept in).
const std::vector<Country>& countries() {
    // Built once on first call. The weights total 1020, so the first entry supplies about 300 of
    // every 1020 stations and each of the last three about 5.
    static const std::vector<Country> table{
        {300, "291", Lang::English, true,
         {{"K", false}, {"W", false}, {"N", false}, {"AA", false}, {"AB", false}, {"AC", false},
          {"AD", false}, {"AE", false}, {"AG", false}, {"AI", false}, {"KA", false}, {"KB", false},
          {"KC", false}, {"KD", false}, {"KE", false}, {"KG", false}, {"KI", false}, {"KJ", false},
          {"WA", false}, {"WB", false}, {"WD", false}},
         {"John", "Bob", "Mike", "Dave", "Tom", "Jim", "Bill", "Steve", "Mary", "Linda", "Gary",
          "Ed", "Chuck", "Rick", "Joe", "Jos\xe9", "Ren\xe9", "Zo\xeb"},
         {{"Boston", "MA", "Suffolk"}, {"Chicago", "IL", "Cook"}, {"Springfield", "IL", "Sangamon"},
          {"Austin", "TX", "Travis"}, {"Denver", "CO", "Denver"}, {"Seattle", "WA", "King"},
          {"Newington", "CT", "Hartford"}, {"Dayton", "OH", "Montgomery"},
          {"Phoenix", "AZ", "Maricopa"}, {"Houston", "TX", "Harris"},
          {"Portland", "OR", "Multnomah"}, {"Santa Fe", "NM", "Santa Fe"},
          {"San Jos\xe9", "CA", "Santa Clara"}},
         {"FN", "EM", "DM", "CN", "EN", "DN", "FM", "EL"}},
        {120, "230", Lang::German, false,
         {{"DL", false}, {"DJ", false}, {"DK", false}, {"DH", false}, {"DG", false}, {"DO", false},
          {"DB", false}, {"DC", false}, {"DF", false}, {"DM", false}},
         {"J\xf6rg", "J\xfcrgen", "G\xfcnter", "Hans", "Klaus", "Dieter", "Bj\xf6rn", "Uwe",
          "Ralf", "Andreas", "Stefan", "Wolfgang", "Hans-J\xfcrgen", "K\xe4the", "Bernd"},
         {{"M\xfcnchen", "", ""}, {"K\xf6ln", "", ""}, {"D\xfcsseldorf", "", ""},
          {"N\xfcrnberg", "", ""}, {"Berlin", "", ""}, {"Hamburg", "", ""},
          {"G\xf6ttingen", "", ""}, {"L\xfc" "beck", "", ""}, {"Baunatal", "", ""},
          {"Friedrichshafen", "", ""}},
         {"JO", "JN"}},
        {80, "339", Lang::Other, false,
         {{"JA", false}, {"JH", false}, {"JR", false}, {"JE", false}, {"JF", false}, {"JG", false},
          {"JI", false}, {"JJ", false}, {"JK", false}, {"JL", false}, {"7K", false}, {"7L", false}},
         {"Taka", "Hiro", "Yoshi", "Ken", "Masa", "Toshi", "Aki", "Nobu"},
         {{"Tokyo", "", ""}, {"Osaka", "", ""}, {"Nagoya", "", ""}, {"Sapporo", "", ""},
          {"Fukuoka", "", ""}},
         {"PM", "QM", "QN"}},
        {60, "223", Lang::English, false,
         {{"G", false}, {"M", false}, {"2E", false}, {"GM", false}, {"GW", false}, {"GI", false}},
         {"Nigel", "Dave", "Ian", "Colin", "Graham", "Sue", "Alan", "Chris"},
         {{"London", "", "Greater London"}, {"Leeds", "", "West Yorkshire"},
          {"Bristol", "", "Avon"}, {"Glasgow", "", ""}, {"Cardiff", "", ""}, {"Belfast", "", ""}},
         {"IO"}},
        {50, "248", Lang::Italian, false,
         {{"I", false}, {"IK", false}, {"IZ", false}, {"IW", false}},
         {"Giuseppe", "Nicol\xf2", "Luca", "Marco", "Andrea", "Fabrizio", "Niccol\xf2"},
         {{"Roma", "", ""}, {"Milano", "", ""}, {"Torino", "", ""}, {"Forl\xec", "", ""},
          {"Cant\xf9", "", ""}},
         {"JN"}},
        {40, "227", Lang::French, false,
         {{"F", false}, {"F4", true}, {"F5", true}, {"F6", true}},
         {"Fran\xe7ois", "Ren\xe9", "J\xe9r\xf4me", "Andr\xe9", "Jean-Pierre", "Michel",
          "Herv\xe9", "C\xe9line", "Ga\xebl"},
         {{"Paris", "", ""}, {"Orl\xe9" "ans", "", ""}, {"Besan\xe7on", "", ""}, {"Lyon", "", ""},
          {"N\xeemes", "", ""}, {"Saint-\xc9tienne", "", ""}},
         {"JN", "IN"}},
        {40, "281", Lang::Spanish, false,
         {{"EA", false}, {"EB", false}, {"EC", false}},
         {"Jos\xe9", "Jes\xfas", "Mar\xed" "a", "\xc1" "ngel", "Ram\xf3n", "I\xf1igo", "Jos\xe9 Luis"},
         {{"Madrid", "", ""}, {"C\xe1" "diz", "", ""}, {"M\xe1laga", "", ""},
          {"C\xf3rdoba", "", ""}, {"Le\xf3n", "", ""}, {"Barcelona", "", ""}},
         {"IN", "IM", "JN"}},
        {30, "108", Lang::Portuguese, false,
         {{"PY", false}, {"PU", false}, {"PP", false}},
         {"Jo\xe3o", "Ant\xf4nio", "S\xe9rgio", "Fl\xe1vio", "M\xe1rcio", "Z\xe9"},
         {{"S\xe3o Paulo", "SP", ""}, {"Bras\xedlia", "DF", ""}, {"Goi\xe2nia", "GO", ""},
          {"Rio de Janeiro", "RJ", ""}},
         {"GG", "GH"}},
        {25, "1", Lang::French, true,
         {{"VE", false}, {"VA", false}, {"VY", false}},
         {"Andr\xe9", "Ren\xe9", "Pierre", "Mike", "Fran\xe7oise", "Doug"},
         {{"Montr\xe9" "al", "QC", ""}, {"Qu\xe9" "bec", "QC", ""}, {"Toronto", "ON", ""},
          {"Vancouver", "BC", ""}},
         {"FN", "EN", "CN"}},
        {25, "150", Lang::English, false,
         {{"VK", false}},
         {"Bruce", "Shane", "Kylie", "Wal", "Ron"},
         {{"Sydney", "NSW", ""}, {"Melbourne", "VIC", ""}, {"Perth", "WA", ""},
          {"Brisbane", "QLD", ""}},
         {"QF", "QG", "OF"}},
        {25, "54", Lang::Other, false,
         {{"UA", false}, {"RA", false}, {"RV", false}, {"RW", false}},
         {"Vlad", "Ivan", "Sergey", "Oleg", "Alex"},
         {{"Moscow", "", ""}, {"Saint Petersburg", "", ""}, {"Novosibirsk", "", ""}},
         {"KO", "KP", "LO"}},
        {20, "269", Lang::Other, false,
         {{"SP", false}, {"SQ", false}, {"SO", false}},
         {"Jacek", "Marek", "Piotr", "Krzysztof"},
         {{"Warszawa", "", ""}, {"Krak\xf3w", "", ""}, {"Gda\xf1sk", "", ""}},
         {"JO", "KO"}},
        {20, "503", Lang::Other, false,
         {{"OK", false}, {"OL", false}},
         {"Petr", "Jan", "Pavel", "Ji\xf8\xed"},
         {{"Praha", "", ""}, {"Brno", "", ""}, {"Ostrava", "", ""}},
         {"JO", "JN"}},
        {15, "224", Lang::Nordic, false,
         {{"OH", false}, {"OG", false}},
         {"Jyrki", "P\xe4ivi", "Matti", "J\xe4rvi"},
         {{"Helsinki", "", ""}, {"Espoo", "", ""}, {"J\xe4rvenp\xe4\xe4", "", ""}},
         {"KP"}},
        {15, "284", Lang::Nordic, false,
         {{"SM", false}, {"SA", false}},
         {"\xc5ke", "Magnus", "Lars", "J\xf6rgen", "Bj\xf6rn"},
         {{"Malm\xf6", "", ""}, {"G\xf6teborg", "", ""}, {"V\xe4ster\xe5s", "", ""}},
         {"JO", "JP"}},
        {10, "266", Lang::Nordic, false,
         {{"LA", false}, {"LB", false}},
         {"Bj\xf8rn", "Ola", "Tor", "S\xf8lve"},
         {{"Troms\xf8", "", ""}, {"Bergen", "", ""}, {"Oslo", "", ""}},
         {"JP", "KP"}},
        {10, "221", Lang::Nordic, false,
         {{"OZ", false}, {"5P", false}},
         {"S\xf8ren", "J\xf8rgen", "Niels"},
         {{"K\xf8" "benhavn", "", ""}, {"\xc5rhus", "", ""}, {"Odense", "", ""}},
         {"JO"}},
        {15, "209", Lang::French, false,
         {{"ON", false}, {"OO", false}},
         {"Andr\xe9", "Luc", "Wim", "Jef"},
         {{"Li\xe8ge", "", ""}, {"Bruxelles", "", ""}, {"Gent", "", ""}},
         {"JO"}},
        {15, "263", Lang::Other, false,
         {{"PA", false}, {"PD", false}, {"PE", false}},
         {"Joop", "Henk", "Kees", "Ren\xe9"},
         {{"Amsterdam", "", ""}, {"Utrecht", "", ""}, {"Den Haag", "", ""}},
         {"JO"}},
        {15, "287", Lang::German, false,
         {{"HB9", true}, {"HB3", true}},
         {"Ren\xe9", "Urs", "Beat", "J\xfcrg"},
         {{"Z\xfcrich", "", ""}, {"Gen\xe8ve", "", ""}, {"Neuch\xe2tel", "", ""}, {"Bern", "", ""}},
         {"JN"}},
        {15, "206", Lang::German, false,
         {{"OE", false}},
         {"Franz", "J\xfcrgen", "Sepp"},
         {{"Wien", "", ""}, {"Graz", "", ""}, {"Klagenfurt", "", ""}},
         {"JN"}},
        {10, "239", Lang::Other, false,
         {{"HA", false}, {"HG", false}},
         {"Zolt\xe1n", "G\xe1" "bor", "L\xe1szl\xf3", "Istv\xe1n"},
         {{"Budapest", "", ""}, {"P\xe9" "cs", "", ""}, {"Szeged", "", ""}},
         {"JN", "KN"}},
        {10, "272", Lang::Portuguese, false,
         {{"CT", false}, {"CS", false}},
         {"Ant\xf3nio", "Jo\xe3o", "Lu\xeds"},
         {{"Lisboa", "", ""}, {"Porto", "", ""}, {"\xc9vora", "", ""}},
         {"IM", "IN"}},
        {8, "497", Lang::Other, false, {{"9A", false}}, {"Ivica", "Zoran"},
         {{"Zagreb", "", ""}, {"Split", "", ""}}, {"JN"}},
        {8, "499", Lang::Other, false, {{"S5", false}}, {"Bojan", "Toma\xfe"},
         {{"Ljubljana", "", ""}, {"Maribor", "", ""}}, {"JN"}},
        {8, "462", Lang::English, false, {{"ZS", false}}, {"Johan", "Pieter"},
         {{"Cape Town", "", ""}, {"Pretoria", "", ""}}, {"KF", "KG"}},
        {8, "170", Lang::English, false, {{"ZL", false}}, {"Kiri", "Murray"},
         {{"Auckland", "", ""}, {"Wellington", "", ""}}, {"RF"}},
        {8, "100", Lang::Spanish, false, {{"LU", false}}, {"Mart\xedn", "Jos\xe9"},
         {{"Buenos Aires", "", ""}, {"C\xf3rdoba", "", ""}}, {"GF"}},
        {5, "110", Lang::English, true, {{"KH6", true}, {"NH6", true}}, {"Kimo", "Leilani"},
         {{"Honolulu", "HI", "Honolulu"}, {"Hilo", "HI", "Hawaii"}}, {"BL", "BK"}},
        {5, "6", Lang::English, true, {{"KL7", true}, {"AL7", true}}, {"Pete", "Nanook"},
         {{"Anchorage", "AK", "Anchorage"}, {"Fairbanks", "AK", "Fairbanks North Star"}},
         {"BP", "KP"}},
        {5, "336", Lang::Other, false, {{"4X", false}, {"4Z", false}}, {"Avi", "Moshe"},
         {{"Tel Aviv", "", ""}, {"Haifa", "", ""}}, {"KM"}},
    };
    return table;
}

// Same cumulative walk as pick_weighted, over Country::weight.
const Country& pick_country(SplitMix64& rng) {
    const auto& table = countries();
    unsigned total = 0;
    for (const auto& c : table) total += c.weight;
    auto r = static_cast<unsigned>(rng.below(total));
    for (const auto& c : table) {
        if (r < c.weight) return c;
        r -= c.weight;
    }
    return table.back();
}

// Eight static lists, one per language, each non-empty as pick() requires.
const std::vector<std::string_view>& streets(Lang lang) {
    static const std::vector<std::string_view> english{
        "Main St", "Oak Ave", "Elm Street", "Maple Dr", "High Street", "Church Rd", "Station Road"};
    static const std::vector<std::string_view> german{
        "Hauptstra\xdf" "e", "Bahnhofstra\xdf" "e", "Schlo\xdf" "allee", "M\xfchlenweg",
        "Am Gr\xfcnen Weg"};
    static const std::vector<std::string_view> french{
        "rue de la Paix", "avenue Jean Jaur\xe8s", "rue du Ch\xe2teau", "place de l'\xc9glise"};
    static const std::vector<std::string_view> spanish{
        "Calle Mayor", "Avenida de Espa\xf1" "a", "Calle del Pr\xedncipe"};
    static const std::vector<std::string_view> portuguese{
        "Rua S\xe3o Jo\xe3o", "Avenida da Rep\xfa" "blica", "Rua das Flores"};
    static const std::vector<std::string_view> italian{"Via Roma", "Via Garibaldi", "Piazza Duomo"};
    static const std::vector<std::string_view> nordic{"Storgatan", "Kongens gate", "V\xe4gen"};
    static const std::vector<std::string_view> other{"Radio Street", "Antenna Lane", "Ul. Lipowa"};
    switch (lang) {
        case Lang::English: return english;
        case Lang::German: return german;
        case Lang::French: return french;
        case Lang::Spanish: return spanish;
        case Lang::Portuguese: return portuguese;
        case Lang::Italian: return italian;
        case Lang::Nordic: return nordic;
        // Other breaks out to the shared fallback below, which also covers any value outside the
        // enum.
        case Lang::Other: break;
    }
    return other;
}

struct Band {
    std::string_view name;  // as most loggers write it; some rows use capitals
    unsigned weight;
    // Outside weak-signal and packet modes, a frequency is drawn in [low_khz, high_khz) at 100 Hz
    // steps.
    unsigned low_khz, high_khz;
    unsigned digital_khz;  // where the FT8 crowd sits
};

// Weights total 100, so pick_band() gives 20m to a quarter of rows and 60m to one in a hundred.
const std::vector<Band>& bands() {
    static const std::vector<Band> table{
        {"160m", 3, 1800, 2000, 1840},       {"80m", 10, 3500, 3800, 3573},
        {"60m", 1, 5351, 5366, 5357},        {"40m", 18, 7000, 7200, 7074},
        {"30m", 5, 10100, 10150, 10136},     {"20m", 25, 14000, 14350, 14074},
        {"17m", 6, 18068, 18168, 18100},     {"15m", 10, 21000, 21450, 21074},
        {"12m", 3, 24890, 24990, 24915},     {"10m", 8, 28000, 29700, 28074},
        {"6m", 4, 50000, 54000, 50313},       {"2m", 5, 144000, 146000, 144174},
        {"70cm", 2, 430000, 440000, 432174},
    };
    return table;
}

const Band& pick_band(SplitMix64& rng) {
    const auto& table = bands();
    unsigned total = 0;
    for (const auto& b : table) total += b.weight;
    auto r = static_cast<unsigned>(rng.below(total));
    for (const auto& b : table) {
        if (r < b.weight) return b;
        r -= b.weight;
    }
    return table.back();
}

// The abbreviated modes of the backup format and their spellings in real logs.
const std::vector<Weighted> kModes{
    {"SSB", 280}, {"CW", 230}, {"FT8", 180}, {"FT4", 30}, {"RTTY", 40}, {"PSK31", 30},
    {"FM", 30}, {"AM", 10}, {"SSTV", 10}, {"JT65", 10}, {"MFSK", 5}, {"OLIVIA", 5},
    {"PACKET", 30}, {"packet", 5}, {"Packet", 5}, {"AMTOR", 10}, {"amtor", 3},
    {"PACTOR1", 10}, {"PACTOR2", 15}, {"pactor2", 7}, {"Pactor1", 3}, {"CLOVER", 10},
    {"clover", 2},
};

// Weights total 866, of which 550 are empty, so about 64% of rows carry no remark; several entries
// hold <, >, : and Latin-1 bytes, written as they stand.
const std::vector<Weighted> kRemarks{
    {"", 550}, {"worked him <3 times", 30}, {"QSL via <bureau>", 30}, {"ant: dipole", 40},
    {"ant: 3-el yagi @ 15 m", 15}, {"rig: FT-991A, 100 W", 15}, {"pwr: 5 W", 10},
    {"nice sig > S9", 20}, {"contest: CQ WW DX", 25}, {"contest: ARRL Field Day", 10},
    {"first QSO on 6m!", 5}, {"new DXCC :-)", 15}, {"QSB, copy 50%", 15},
    {"pse QSL direct", 15}, {"tnx fer call", 20}, {"sked at 18:00 UTC", 10},
    {"heard on 7.074 -> moved up", 5}, {"sig 5x9 <-> 5x7", 5}, {"sch\xf6nes Signal", 10},
    {"tr\xe8s bon signal", 10}, {"op: his XYL", 5}, {"a<b and c>d", 3}, {"ratio 3:2", 3},
};

// Weights total 1000: 90% of rows have no net name.
const std::vector<Weighted> kNets{
    {"", 900}, {"Maritime Mobile Service Net", 20}, {"County Hunters Net", 15}, {"ARES Net", 15},
    {"Wednesday Night 2m Net", 15}, {"Intercontinental Net", 10}, {"DARC Rundspruch", 5},
    {"Pacific Seafarers Net", 10}, {"Teen Net", 5}, {"R\xe9seau du dimanche", 5},
};

// Weights total 1000: 60% of rows have no QSL info.
const std::vector<Weighted> kQslInfo{
    {"", 600}, {"via bureau", 150}, {"direct", 80}, {"LoTW", 80}, {"eQSL", 40},
    {"direct w/ SASE", 20}, {"OQRS", 15}, {"via W3HNK", 10}, {"via EA5XX", 5},
};

// Weights total 1000: 70% of rows have no QSL message.
const std::vector<Weighted> kQslMessages{
    {"", 700}, {"Tnx for QSO, 73!", 100}, {"Vy 73 es gd DX", 60}, {"Thanks for the new one", 30},
    {"Merci pour le QSO, 73", 20}, {"Vielen Dank f\xfcr das QSO", 20}, {"tnx QSO: pse QSL", 40},
    {"see you on <40m>", 10}, {"CU agn > 73", 20},
};

// Writes value in decimal, left-padded with zeros to at least width digits, e.g. (7, 2) gives "07"
// and (2026, 1) gives "2026". Digits are collected least-significant first in buf, whose 20 places
// hold any uint64_t, then copied out reversed.
void append_digits(std::string& out, std::uint64_t value, int width) {
    char buf[20];
    int n = 0;
    do {
        buf[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0 || n < width);
    while (n > 0) out.push_back(buf[--n]);
}

// Appends count letters, each drawn uniformly from the 26 starting at base.
void append_letters(std::string& out, SplitMix64& rng, int count, char base = 'A') {
    for (int i = 0; i < count; ++i) out.push_back(static_cast<char>(base + rng.below(26)));
}

// Blanks around values, as typed by hand; the backup trims them.
void maybe_pad(std::string& value, SplitMix64& rng, unsigned per_mille) {
    // Pads per_mille values in a thousand and leaves empty values empty. chance() is drawn before
    // the emptiness test, so one draw is always consumed, while the kind is drawn only when
    // padding applies.
    if (!rng.chance(per_mille) || value.empty()) return;
    // Four equally likely kinds: 0 adds one leading blank, 1 one trailing blank, 2 two blanks on
    // each side, 3 a trailing tab.
    const auto kind = rng.below(4);
    if (kind == 0 || kind == 2) {
        std::string padded(kind == 0 ? 1 : 2, ' ');
        padded.append(value);
        value.swap(padded);
    }
    if (kind == 1) value.push_back(' ');
    if (kind == 2) value.append("  ");
    if (kind == 3) value.push_back('\t');
}

// Phone modes get two-digit RS reports in append_report; every other mode that is not weak-signal
// gets three-digit RST.
bool is_phone(std::string_view mode) { return mode == "SSB" || mode == "FM" || mode == "AM"; }
bool is_weak_signal(std::string_view mode) {
    return mode == "FT8" || mode == "FT4" || mode == "JT65";
}

void append_report(std::string& out, SplitMix64& rng, std::string_view mode) {
    if (is_weak_signal(mode)) {
        auto db = static_cast<int>(rng.below(36)) - 24;  // -24 .. +11 dB
        out.push_back(db < 0 ? '-' : '+');
        // The sign is always written and the magnitude is zero-padded to two digits: -7 gives
        // "-07", 0 gives "+00", 11 gives "+11".
        append_digits(out, static_cast<std::uint64_t>(db < 0 ? -db : db), 2);
        return;
    }
    static const std::vector<Weighted> phone{{"59", 700}, {"57", 120}, {"58", 80}, {"55", 60},
                                             {"44", 40}};
    static const std::vector<Weighted> tone{{"599", 750}, {"579", 100}, {"589", 70},
                                            {"559", 50}, {"449", 30}};
    // Both tables total 1000: "59" comes out for 70% of phone reports and "599" for 75% of the
    // others.
    out.append(pick_weighted(rng, is_phone(mode) ? phone : tone));
}

}  // namespace

// Counts from a year that starts in March, so the leap day falls last, in eras of 400 years of
// 146097 days. Trace 1970-01-01: year becomes 1969, era 4, yoe 369, January maps to doy 306, doe
// 135080, and 4 * 146097 + 135080 - 719468 = 0.
std::int64_t days_from_civil(int year, unsigned month, unsigned day) {
    year -= month <= 2 ? 1 : 0;
    // Floors the division for negative years, so era stays right before year 0.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yoe = static_cast<unsigned>(year - era * 400);
    // Months are renumbered March = 0 through February = 11, and (153 * m + 2) / 5 gives the days
    // before month m, e.g. 0 for March and 306 for January.
    const unsigned doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    // Adds one day per fourth year and removes one per hundredth within the era; the era term
    // covers the 400th.
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Inverse of days_from_civil. It shifts to the same March-based epoch, splits into era and day of
// era, then finds year, day of year and month. Trace 0: doe 135080, yoe 369, doy 306, mp 10,
// giving day 1, month 1 and year 1970.
void civil_from_days(std::int64_t days, int& year, unsigned& month, unsigned& day) {
    days += 719468;
    // Floors the division for negative day counts.
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto doe = static_cast<unsigned>(days - era * 146097);
    // The leap-day corrections are undone before dividing by 365, so yoe lands in 0..399.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = doy - (153 * mp + 2) / 5 + 1;
    // mp 0..9 are March to December; 10 and 11 are January and February, which belong to the next
    // calendar year, added below.
    month = mp < 10 ? mp + 3 : mp - 9;
    year = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400) + (month <= 2 ? 1 : 0);
}

namespace {

// Seconds since 1970-01-01 at midnight of kFirstDate; with kEndSecond at midnight after kLastDate,
// timestamps lie in [kFirstSecond, kEndSecond).
const std::int64_t kFirstSecond = days_from_civil(1995, 1, 1) * 86400;
const std::int64_t kEndSecond = (days_from_civil(2026, 12, 14) + 1) * 86400;  // exclusive

}  // namespace

// Builds the station pool once; row() only reads it afterwards. The pool depends on rows as well
// as seed, since its size does.
LogGenerator::LogGenerator(std::uint64_t rows, std::uint64_t seed, Addresses addresses)
    : rows_(rows), seed_(seed), addresses_(addresses) {
    // Same limit as entry_order(), whose indexes are uint32_t.
    if (rows > 0xFFFFFFFFULL) throw std::invalid_argument("too many rows");
    // A log meets the same stations again and again: a pool a fraction of the
    // log's size, visited with a skew, gives realistic repeats.
    const std::uint64_t pool = std::clamp<std::uint64_t>(rows / 4, 2000, 250000);
    // Pool size example: 100000 rows give 25000 stations; below 8000 rows the floor of 2000
    // applies, above 1000000 the cap of 250000. One stream draws all stations in order, so station
    // i is the same for equal seed and pool size.
    SplitMix64 rng(mix(seed, kSaltStations));
    stations_.reserve(pool);
    for (std::uint64_t i = 0; i < pool; ++i) {
        const Country& c = pick_country(rng);
        Station s;
        const Prefix& p = pick(rng, c.prefixes);
        s.call.append(p.text);
        // Prefixes flagged ends_in_digit already carry the area digit; the others get one from
        // 0..9, e.g. "DL" + "3".
        if (!p.ends_in_digit) append_digits(s.call, rng.below(10), 1);
        // Two or three suffix letters; in US-style countries 5% of stations get a single letter
        // instead.
        int suffix = 2 + static_cast<int>(rng.below(2));
        if (c.us_address && rng.chance(50)) suffix = 1;
        append_letters(s.call, rng, suffix);

        s.name = std::string(pick(rng, c.names));
        // 4% of stations have no name, and 10% lose their city below; state and county are copied
        // from the place as they stand.
        if (rng.chance(40)) s.name.clear();
        const Place& place = pick(rng, c.places);
        s.city = std::string(place.city);
        s.state = std::string(place.state);
        s.county = std::string(place.county);
        if (rng.chance(100)) s.city.clear();
        // 85% of stations get a grid: a two-letter field of the country and two digits 00..99,
        // half of them followed by a two-letter subsquare.
        if (!rng.chance(150)) {
            s.grid = std::string(pick(rng, c.grid_fields));
            append_digits(s.grid, rng.below(100), 2);
            // Subsquares run from a to x (24 letters), as a Maidenhead locator's do.
            if (rng.chance(500)) {
                for (int i = 0; i < 2; ++i) s.grid.push_back(static_cast<char>('a' + rng.below(24)));
            }
        }
        // 8% of stations leave DXCC empty.
        s.dxcc = rng.chance(80) ? std::string() : std::string(c.dxcc);

        // Street line, then the town line in the country's style.
        std::string street;
        std::string town;
        // House number 1..250, written without padding.
        const std::string_view street_name = pick(rng, streets(c.lang));
        const std::uint64_t number = 1 + rng.below(250);
        // English and Other put the number first ("12 Main St"); the rest put it after the name.
        if (c.lang == Lang::English || c.lang == Lang::Other) {
            append_digits(street, number, 1);
            street.push_back(' ');
            street.append(street_name);
        } else {
            street.append(street_name);
            street.push_back(' ');
            append_digits(street, number, 1);
        }
        // US style: city, then ", ST" when the place has a state, then a five-digit code
        // 00000..99999 with leading zeros.
        if (c.us_address) {
            town.append(place.city);
            if (!place.state.empty()) {
                town.append(", ");
                town.append(place.state);
            }
            town.push_back(' ');
            append_digits(town, rng.below(100000), 5);
        } else {
            // Elsewhere a code from 10000..99999, so never starting with 0, comes before the city.
            append_digits(town, rng.below(90000) + 10000, 5);
            town.push_back(' ');
            town.append(place.city);
        }
        // Kept as "street\ttown" here; each row decides how it is written.
        s.address = street + '\t' + town;
        stations_.push_back(std::move(s));
    }
}

const LogGenerator::Station& LogGenerator::pick_station(SplitMix64& rng) const {
    // Squaring a uniform number favours the start of the pool: regulars.
    const double u = static_cast<double>(rng.next() >> 11) * (1.0 / 9007199254740992.0);
    // After squaring, index < k * size has probability sqrt(k): the first quarter of the pool gets
    // half the picks, the first 1% a tenth.
    auto i = static_cast<std::size_t>(u * u * static_cast<double>(stations_.size()));
    // Clamps in case rounding lands on size.
    return stations_[std::min(i, stations_.size() - 1)];
}

std::int64_t LogGenerator::slot_timestamp(std::uint64_t index) const {
    // The period is cut into equal slots, one per row, and each row lands
    // somewhere inside its own: rows stay in time order without a global pass.
    const auto span = static_cast<Wide>(kEndSecond - kFirstSecond);
    // lo and hi are floors of index/rows and (index+1)/rows of the span, so the slots tile it
    // without gaps or overlaps and each slot's hi is the next one's lo.
    const auto lo = static_cast<std::int64_t>(span * index / rows_);
    const auto hi = static_cast<std::int64_t>(span * (index + 1) / rows_);
    // A per-index stream, so a slot's second does not depend on which rows were generated before.
    SplitMix64 rng(mix(seed_ ^ kSaltSlot, index));
    const std::int64_t width = hi - lo;
    // With more rows than seconds in the span, some slots have width 0 and the row takes the slot
    // start; below(0) is never called.
    return kFirstSecond + lo + (width > 0 ? static_cast<std::int64_t>(rng.below(width)) : 0);
}

// 2% of rows reuse the previous index's slot time, which is at or before their own slot and at or
// after whatever the previous row used, so (Date, Time) never decreases.
std::int64_t LogGenerator::timestamp(std::uint64_t index) const {
    // Now and then two contacts share a second, so that Callsign decides.
    if (index > 0) {
        SplitMix64 tie(mix(seed_ ^ kSaltTie, index));
        if (tie.chance(20)) return slot_timestamp(index - 1);
    }
    return slot_timestamp(index);
}

// Fills the columns with a fixed sequence of draws from one per-index stream. Inserting, removing
// or reordering any draw changes every later value of the row, and the rows no longer match those
// other programs generate from the same seed.
void LogGenerator::row(std::uint64_t index, LogRow& out) const {
    // Clears but keeps capacity, so a reused out holds only this row's values.
    for (auto& v : out) v.clear();
    SplitMix64 rng(mix(seed_ ^ kSaltRow, index));

    const std::int64_t t = timestamp(index);
    // t is never negative here (1995 onward), so / and % give day number and second of day
    // directly.
    const std::int64_t days = t / 86400;
    const std::int64_t secs = t % 86400;
    int year;
    unsigned month, day;
    civil_from_days(days, year, month, day);
    std::string& date = out[cDate];
    // Date as YYYY/MM/DD, the format of kFirstDate; time as HH:MM:SS from the second of day.
    append_digits(date, static_cast<std::uint64_t>(year), 4);
    date.push_back('/');
    append_digits(date, month, 2);
    date.push_back('/');
    append_digits(date, day, 2);
    std::string& time = out[cTime];
    append_digits(time, static_cast<std::uint64_t>(secs / 3600), 2);
    time.push_back(':');
    append_digits(time, static_cast<std::uint64_t>(secs / 60 % 60), 2);
    time.push_back(':');
    append_digits(time, static_cast<std::uint64_t>(secs % 60), 2);

    const Station& st = pick_station(rng);
    std::string& call = out[cCallsign];
    // Call decorations: 0.5% get an "EA8/" prefix, then one draw in 1000 gives 2% "/P", 0.5%
    // "/MM", 1% "/M" and 0.5% "/QRP".
    if (rng.chance(5)) call.append("EA8/");
    call.append(st.call);
    const auto portable = rng.below(1000);
    if (portable < 20) call.append("/P");
    else if (portable < 25) call.append("/MM");
    else if (portable < 35) call.append("/M");
    else if (portable < 40) call.append("/QRP");
    // 0.3% of calls are lower-cased, decorations included, and 0.5% get a trailing blank.
    if (rng.chance(3)) {
        for (char& ch : call) {
            if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
        }
    }
    if (rng.chance(5)) call.push_back(' ');

    std::string_view mode = pick_weighted(rng, kModes);
    // Before 2017, FT8 and FT4 become PSK31 or RTTY, half each; the substituted mode then drives
    // the reports and frequency below.
    if (year < 2017 && (mode == "FT8" || mode == "FT4")) mode = rng.chance(500) ? "PSK31" : "RTTY";
    out[cMode].append(mode);
    maybe_pad(out[cMode], rng, 10);

    const Band& band = pick_band(rng);
    out[cBand].append(band.name);
    // 0.3% of bands get capitals: "70cm" becomes "70CM" and "20m" becomes "20M".
    if (rng.chance(300)) {
        for (char& ch : out[cBand]) {
            if (ch == 'm' || ch == 'c') ch = static_cast<char>(ch - 'a' + 'A');
        }
    }

    // 3% of rows leave Frequency empty.
    if (!rng.chance(30)) {
        // Frequency in MHz to the 100 Hz, as rigs and loggers print it.
        std::uint64_t hz;
        if (is_weak_signal(mode)) {
            // FT8, FT4 and JT65 sit 0..2900 Hz above the band's digital frequency, e.g. 14.074 to
            // 14.0769 MHz on 20m.
            hz = band.digital_khz * 1000ULL + (rng.below(30) * 100);
        } else if (mode == "PACKET" || mode == "packet" || mode == "Packet") {
            // APRS on 2 m, otherwise near the bottom of the band.
            const std::uint64_t width_khz = band.high_khz - band.low_khz;
            // All three packet spellings: 144.800 MHz on 2m, else the low edge plus min(100 kHz,
            // half the band width); on 60m (15 kHz wide) that is 5351 + 7 = 5358 kHz.
            hz = band.name == "2m" ? 144800000ULL
                                   : (band.low_khz + std::min<std::uint64_t>(100, width_khz / 2)) * 1000ULL;
        } else {
            // Any 100 Hz step from the low edge up to just below the high edge.
            hz = band.low_khz * 1000ULL + rng.below((band.high_khz - band.low_khz) * 10) * 100;
        }
        std::string& f = out[cFrequency];
        append_digits(f, hz / 1000000, 1);
        f.push_back('.');
        std::uint64_t frac = hz % 1000000;
        int digits = 6;
        // Trailing zeros are trimmed down to three decimals: 14074000 Hz gives "14.074", 14074100
        // gives "14.0741", 144800000 gives "144.800".
        while (digits > 3 && frac % 10 == 0) {
            frac /= 10;
            --digits;
        }
        append_digits(f, frac, digits);
        maybe_pad(f, rng, 10);
    }

    // Station values are copied and then padded per row, so the pool keeps them unpadded.
    out[cDXCC] = st.dxcc;
    // Both reports come from the same mode-dependent table but are drawn independently.
    append_report(out[cHisRst], rng, mode);
    append_report(out[cMyRst], rng, mode);
    maybe_pad(out[cHisRst], rng, 10);
    maybe_pad(out[cMyRst], rng, 10);

    out[cName] = st.name;
    maybe_pad(out[cName], rng, 20);
    out[cCity] = st.city;
    maybe_pad(out[cCity], rng, 15);
    out[cCounty] = st.county;
    out[cGrid] = st.grid;
    out[cState] = st.state;

    // QSL sent and received flags; both tables total 1000, so 15% and 20% of rows leave them
    // empty.
    static const std::vector<Weighted> sent{{"Y", 400}, {"N", 400}, {"R", 50}, {"", 150}};
    static const std::vector<Weighted> rcvd{{"Y", 300}, {"N", 500}, {"", 200}};
    out[cQslS].append(pick_weighted(rng, sent));
    out[cQslR].append(pick_weighted(rng, rcvd));

    out[cRemarks].append(pick_weighted(rng, kRemarks));
    maybe_pad(out[cRemarks], rng, 30);

    // About one row in four carries an address, one in twenty over lines.
    const auto address = rng.below(1000);
    if (address < 250) {
        // The station address is "street\ttown" and always holds the tab, so both halves are
        // found.
        const std::size_t tab = st.address.find('\t');
        std::string& a = out[cAddress];
        a.append(st.address, 0, tab);
        if (address < 50) {
            // address < 50 (5% of rows) puts the town on its own CR LF line, and under 10 (1%)
            // adds a third line; the other 20% join street and town with ", ".
            a.append("\r\n");
            a.append(st.address, tab + 1);
            if (address < 10) a.append("\r\nQSL manager: see QRZ");
        } else {
            a.append(", ");
            a.append(st.address, tab + 1);
        }
        if (addresses_ == Addresses::Long) {
            // A stream of its own, so that every other value stays as in the usual log.
            SplitMix64 grow(mix(seed_ ^ kSaltAddress, index));
            // Target is the current size plus a draw from 0 up to kLongAddressBytes minus that
            // size, so it stays within kLongAddressBytes for a shorter address; e.g. size 40 and a
            // draw of 100 give 140.
            const std::size_t length = a.size() + grow.below(kLongAddressBytes - std::min(a.size(), kLongAddressBytes) + 1);
            // Each pass adds CR LF and a line cut to the room left, and the loop stops once fewer
            // than three bytes remain, so the address ends within two bytes of the target and
            // never above it.
            while (a.size() + 2 < length) {
                a.append("\r\n");
                const std::string_view line = pick(grow, kAddressLines);
                a.append(line.substr(0, std::min(line.size(), length - a.size())));
            }
        }
        // Padding comes after growth, so it can add up to four bytes beyond the target.
        maybe_pad(a, rng, 30);
    }

    out[cNetName].append(pick_weighted(rng, kNets));
    maybe_pad(out[cNetName], rng, 50);

    // Operator: 75% first own call, 8% second, 1% a single blank, the remaining 16% empty.
    const auto op = rng.below(1000);
    if (op < 750) out[cOperator].append(kOwnCalls[0]);
    else if (op < 830) out[cOperator].append(kOwnCalls[1]);
    else if (op < 840) out[cOperator].append(" ");
    // else: left empty, as older logs did

    out[cQslInfo].append(pick_weighted(rng, kQslInfo));
    maybe_pad(out[cQslInfo], rng, 20);
    out[cQslMessage].append(pick_weighted(rng, kQslMessages));
    maybe_pad(out[cQslMessage], rng, 20);
}

// rows = 0 gives an empty vector; Chronological order or a single row gives the identity.
std::vector<std::uint32_t> entry_order(std::uint64_t rows, EntryOrder order, std::uint64_t seed) {
    if (rows > 0xFFFFFFFFULL) throw std::invalid_argument("too many rows");
    std::vector<std::uint32_t> idx(rows);
    for (std::uint64_t i = 0; i < rows; ++i) idx[i] = static_cast<std::uint32_t>(i);
    if (order == EntryOrder::Shuffled && rows > 1) {
        SplitMix64 rng(mix(seed, kSaltShuffle));
        // Fisher-Yates from the back: position i swaps with an index drawn from 0..i. The stream
        // depends only on seed and rows and is salted apart from the row streams.
        for (std::uint64_t i = rows - 1; i > 0; --i) {
            std::swap(idx[i], idx[rng.below(i + 1)]);
        }
    }
    return idx;
}

// Uses Usual addresses and holds every row at once; for a large log, calling row() per index
// avoids that memory.
std::vector<LogRow> generate_rows(std::uint64_t rows, std::uint64_t seed) {
    LogGenerator gen(rows, seed);
    std::vector<LogRow> out(rows);
    for (std::uint64_t i = 0; i < rows; ++i) gen.row(i, out[i]);
    return out;
}

}  // namespace qso::bench
