// The presentation's built-in content: the colour ramp numbers, the leaf picture
// and the scroller's message, as the 67 records the content reader walks through.
//
// The records are written here as UTF-8 so that the Finnish stays readable, and
// are converted at compile time into the code page 437 bytes the program shows
// (ä is 0x84 and ö is 0x94 there). Each record becomes an array of exactly
// its own length in static storage; the table hands out views of those arrays.
#include "content/content_stream.h"

#include <array>
#include <cstddef>
#include <iterator>
#include <string_view>

namespace leafshow {

namespace {

// A UTF-8 string literal carried as a template argument.
template <std::size_t N>
struct Utf8 {
    char8_t text[N];

    constexpr Utf8(const char8_t (&literal)[N]) {
        for (std::size_t i = 0; i < N; ++i) text[i] = literal[i];
    }
    static constexpr std::size_t bytes = N - 1;  // without the terminating NUL
};

// How a record wraps its text: as it stands (the number records), as a quoted
// item (a blank, a double quote, the text, a double quote), or as a quoted item
// left open at the end of the record.
enum class Form { Bare, Quoted, Unclosed };

// Reading a UTF-8 literal one character at a time, as the code page 437 byte it
// becomes. Only ASCII and the two letters the message needs are accepted; any
// other character, or a double quote inside an item, stops the build.
struct Cp437Reader {
    const char8_t* text;
    std::size_t size;
    std::size_t at = 0;

    constexpr bool done() const { return at >= size; }

    constexpr char next() {
        const char8_t lead = text[at++];
        if (lead < 0x80) return static_cast<char>(lead);
        if (lead == 0xC3 && at < size) {
            const char8_t trail = text[at++];
            if (trail == 0xA4) return static_cast<char>(0x84);  // ä
            if (trail == 0xB6) return static_cast<char>(0x94);  // ö
        }
        throw "content text can hold only ASCII, ä and ö";
    }
};

template <Utf8 S>
constexpr std::size_t cp437Length() {
    Cp437Reader reader{S.text, S.bytes};
    std::size_t length = 0;
    for (; !reader.done(); ++length) reader.next();
    return length;
}

template <Utf8 S, Form F>
constexpr auto encode() {
    constexpr std::size_t frame = F == Form::Bare ? 0 : F == Form::Quoted ? 3 : 2;
    std::array<char, cp437Length<S>() + frame> record{};
    std::size_t out = 0;
    if (F != Form::Bare) {
        record[out++] = ' ';
        record[out++] = '"';
    }
    for (Cp437Reader reader{S.text, S.bytes}; !reader.done();) {
        const char c = reader.next();
        if (F != Form::Bare && c == '"') throw "a quoted item cannot hold a double quote";
        record[out++] = c;
    }
    if (F == Form::Quoted) record[out++] = '"';
    return record;
}

template <Utf8 S, Form F>
inline constexpr auto kEncoded = encode<S, F>();

template <Utf8 S, Form F>
constexpr std::string_view record() {
    return {kEncoded<S, F>.data(), kEncoded<S, F>.size()};
}

template <Utf8 S>
constexpr std::string_view bare() {
    return record<S, Form::Bare>();
}
template <Utf8 S>
constexpr std::string_view quoted() {
    return record<S, Form::Quoted>();
}
template <Utf8 S>
constexpr std::string_view unclosed() {
    return record<S, Form::Unclosed>();
}

constexpr std::string_view kRecords[] = {
    // 0..4: the colour ramp, pairs of glyph code and attribute. Records 0..2 are
    // the field's shades from black through blue and red to magenta, 3..4 the
    // leaf's greens from brightest to darkest.
    bare<u8" 32,0, 176,1, 177,1, 178,1, 219,1">(),
    bare<u8" 176,20, 177,20, 178,20, 219,20">(),
    bare<u8" 176,77, 177,77, 178,77, 219,77">(),
    bare<u8" 219,&h0a, 178,&h2a, 177,&h2a, 176,&h2a, 32,&h2a">(),
    bare<u8" 178,&h02, 177,&h02, 176,&h02, 32,&h02">(),

    // 5..25: the leaf, one record per line, 40 columns each. "*" is leaf (shaded
    // by the field beneath it), "." is black outline, a blank lets the field show.
    // The scroller's row runs between the 11th and 12th lines.
    quoted<u8"                  .                     ">(),
    quoted<u8"                 .*.                    ">(),
    quoted<u8"       .         .*.           .        ">(),
    quoted<u8"       .*.       .**.        .*.        ">(),
    quoted<u8"       .**.      .***.      .**.        ">(),
    quoted<u8"        .**.     .***.     .**.         ">(),
    quoted<u8"        ..**.    .***.    .**..         ">(),
    quoted<u8"          .**.   .***.   .**.           ">(),
    quoted<u8"           .**.  .**.   .**.            ">(),
    quoted<u8"      .......**. .**.  .**.......       ">(),
    quoted<u8"     .*******..**..*..**..*******.      ">(),
    quoted<u8"      ...********..*..********...       ">(),
    quoted<u8"        ........**.*.**........         ">(),
    quoted<u8"           .****...*...****.            ">(),
    quoted<u8"          .**.... .*. ....**.           ">(),
    quoted<u8"          ...     .*.     ...           ">(),
    quoted<u8"                  .*.                   ">(),
    quoted<u8"                  .*.                   ">(),
    quoted<u8"                  .*.                   ">(),
    quoted<u8"                   .*.                  ">(),
    quoted<u8"                    .                   ">(),

    // 26..30: the scroller's lead-in: a screen's width of blanks, the title, the
    // slogan, each followed by blanks.
    quoted<u8"                                          ">(),
    quoted<u8" -- H U U M E E T O N   N U O R I S O --  ">(),
    quoted<u8"                                          ">(),
    quoted<u8" 'KANNABIS ON PORTTI HUUMEISIIN' ">(),
    quoted<u8"                                          ">(),

    // 31..64: the message. Every item but one ends with the blank that separates
    // it from the next.
    // Harmless? What the drug does to the brain and the body.
    quoted<u8"Kannabiksen laillistamista ajava yhdistys on jo vuosia kertonut suomalaisille, että "
           u8"kannabis on vaaraton luonnontuote, jonka kieltäminen tekee enemmän haittaa kuin "
           u8"itse aine. ">(),
    quoted<u8"Väite kuulostaa houkuttelevalta, mutta se ei kestä lähempää tarkastelua. "
           u8"Kannabiksen vaikuttava aine THC kulkeutuu suoraan aivoihin. ">(),
    quoted<u8"Se heikentää muistia, keskittymistä ja oppimista, ja nuorella, jonka aivot ovat "
           u8"vielä kehittymässä, haitat voivat jäädä pysyviksi. ">(),
    quoted<u8"Säännöllinen käyttö lisää psykoosien ja masennuksen riskiä, ja nykyään myytävä "
           u8"kannabis on moninkertaisesti vahvempaa kuin muutama vuosikymmen sitten. ">(),
    quoted<u8"Kannabiksen savussa on lisäksi monia samoja syöpää aiheuttavia aineita kuin "
           u8"tupakansavussa. ">(),
    // Dependence.
    quoted<u8"Vaarattomuuden myytti kaatuu viimeistään riippuvuuteen. Noin joka kymmenes käyttäjä "
           u8"tulee riippuvaiseksi, ja nuorena aloittaneista vielä useampi. ">(),
    quoted<u8"Riippuvainen käyttäjä polttaa, vaikka opinnot jäävät kesken, työ loppuu ja ystävät "
           u8"katoavat ympäriltä. ">(),
    quoted<u8"Lopettaminen tuo mukanaan unettomuutta, ärtyneisyyttä ja ahdistusta, eli juuri "
           u8"niitä vieroitusoireita, joiden olemassaoloa yhdistys ei halua myöntää. ">(),
    // The Netherlands.
    quoted<u8"Yhdistys ottaa mielellään esimerkiksi Hollannin. Siellä kannabis ei kuitenkaan ole "
           u8"laillista, vaan viranomaiset ovat 1970-luvulta asti katsoneet sormien läpi pientä "
           u8"myyntiä niin sanotuissa kahviloissa. ">(),
    quoted<u8"Tulos ei ole kovin vakuuttava. Kahviloiden ympärille on syntynyt huumeturismia ja "
           u8"järjestäytynyttä rikollisuutta, koska kasvattaminen ja tukkukauppa ovat edelleen "
           u8"rikollisten käsissä. ">(),
    quoted<u8"Monet hollantilaiset kaupungit ovat sulkeneet kahviloita ja kieltäneet myynnin "
           u8"ulkomaalaisille. ">(),
    quoted<u8"Jos malli toimisi, miksi sen kotimaa haluaa nyt päästä siitä eroon? Laillistaminen "
           u8"ei myöskään veisi markkinoita rikollisilta, sillä he myyvät halvemmalla ja myös "
           u8"alaikäisille, joille laillinen kauppa ei saisi myydä. ">(),
    // The gateway.
    quoted<u8"Kolmas väite koskee porttiteoriaa. Yhdistyksen mielestä kannabis ei johda kovempiin "
           u8"huumeisiin. ">(),
    quoted<u8"Kaikki kannabiksen käyttäjät eivät tietenkään siirry heroiiniin, mutta valtaosa "
           u8"heroiinin ja amfetamiinin käyttäjistä on aloittanut kannabiksella. ">(),
    quoted<u8"Kannabista ostava nuori asioi saman myyjän kanssa, jolla on myynnissä myös "
           u8"amfetamiinia ja pillereitä. ">(),
    quoted<u8"Kun lain raja on kerran ylitetty ja pelko on kadonnut, seuraava askel on helpompi "
           u8"ottaa. ">(),
    quoted<u8"Kannabis totuttaa myös ajatukseen, että pahaan oloon ja tylsyyteen löytyy apu "
           u8"aineesta. Siksi kannabis on portti huumeisiin. ">(),
    // Users whose work others' safety rests on.
    quoted<u8"Laillistamisen kannattajat puhuvat mielellään yksilön vapaudesta. ">(),
    quoted<u8"Päihteiden käyttö ei kuitenkaan koskaan ole vain käyttäjän oma asia. ">(),
    quoted<u8"Ajatellaan linja-auton kuljettajaa, lentäjää, junankuljettajaa, leikkaavaa lääkäriä "
           u8"tai sairaanhoitajaa, joka annostelee lääkkeitä. ">(),
    // No closing quote: the item runs to the end of the record, and the next one
    // follows it without a blank.
    unclosed<u8"THC hidastaa reaktioita ja heikentää arvostelukykyä, ja se säilyy elimistössä "
             u8"päiväkausia.">(),
    quoted<u8"Kannabiksen vaikutuksen alaisena ajava kuljettaja on vaaraksi kaikille muille "
           u8"tiellä liikkujille. ">(),
    quoted<u8"Haluaisitko itse nousta lentokoneeseen, jonka lentäjä on viikonloppuna polttanut, "
           u8"tai mennä leikkaukseen, jossa nukutuksesta vastaa lääkäri, jolle kannabis on "
           u8"tavallinen tapa rentoutua? ">(),
    quoted<u8"Jokainen laillistettu päihde lisää käyttäjien määrää, ja jokainen uusi käyttäjä voi "
           u8"olla vastuussa jonkun toisen turvallisuudesta. ">(),
    // What users cost their families and the taxpayers.
    quoted<u8"Eniten käytöstä maksavat ne, jotka eivät itse käytä. ">(),
    quoted<u8"Perheessä, jossa isä tai äiti on riippuvainen, lapset oppivat jo varhain salaamaan, "
           u8"huolehtimaan ja pelkäämään. ">(),
    quoted<u8"Puoliso kantaa yksin vastuun koko perheestään. ">(),
    quoted<u8"Veronmaksajat maksavat hoitojaksot, mielenterveyspalvelut, sairauspoissaolot ja "
           u8"työkyvyttömyyseläkkeet sekä poliisin, tullin ja oikeuslaitoksen työn. ">(),
    quoted<u8"Laillistaminen ei poistaisi näitä kuluja, vaan kasvattaisi niitä, sillä helpompi "
           u8"saatavuus tarkoittaa aina useampia käyttäjiä. ">(),
    quoted<u8"Jokainen hoitoon kuluva euro on pois kouluilta, vanhuksilta ja sairaaloilta. ">(),
    // Closing words; the scroller comes to rest on the last sentence.
    quoted<u8"Suomessa on jo yksi laillinen päihde, alkoholi, jonka haittoja olemme maksaneet "
           u8"sukupolvien ajan. Emme tarvitse sen rinnalle toista. ">(),
    quoted<u8"Laillistaminen kertoisi nuorille, että kannabis on yhtä harmiton kuin kahvi, eikä "
           u8"sellaista viestiä saisi enää takaisin. ">(),
    quoted<u8"Kannabis ei ole vaaraton, Hollannin esimerkki ei ole menestystarina, eikä "
           u8"porttiteoriaa kumota toistamalla, että se on väärä. ">(),
    quoted<u8"Puhu lastesi kanssa, tue ystävääsi ja vaadi päättäjiltä ehkäisevää työtä eikä "
           u8"laillistamista. Valitse elämä, sano ei kannabikselle! ">(),

    // 65..66: trailing blanks, and the single blank that ends the text.
    quoted<u8"                                          ">(),
    quoted<u8" ">(),
};

static_assert(std::size(kRecords) == 67);

}  // namespace

ContentRecords builtinContentRecords() { return kRecords; }

}  // namespace leafshow
