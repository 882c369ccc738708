// text/text_pages.h - the 24 pages the show tells its story in, in the order it shows them.
// Owns: TextPages, constant: 12 rows of 18 code page 437 codes a page, row 0 first.
// drawTextPage reads them; each page is shown by exactly one scene. The rows are written
// here as UTF-8 text and encoded at compile time; the only code above 127 is 132, the ä.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace show::text {

// Sets the length of both PageText and TextPages, and drawTextPage uses it as the limit for page
// numbers. Adding a page means raising this and adding its rows together.
constexpr int kPageCount = 24;
// With 18 columns this makes 216 codes a page, stored row after row, so the code at row r and
// column c is at index r * 18 + c.
constexpr int kPageRows = 12;
// At 18 pixels a cell, the last column starts at x = 17 * 18 = 306. A doubled glyph is 16 pixels
// wide, so its rightmost font column falls at x 320 and 321, and set pixels there land on the next
// pixel row.
constexpr int kPageColumns = 18;

using TextPage = std::array<uint8_t, kPageRows * kPageColumns>;
using TextPageSource = std::array<std::u8string_view, kPageRows>;

namespace detail {

// The index in this array is the page number, so moving an entry changes what drawTextPage shows
// for that number. Each row must come to 18 characters, spaces included, because the spaces place
// the text on the screen. An escaped quote takes two characters in the source but counts as one,
// so rows with quotes look longer here than they are. If a page lists fewer than 12 rows, the rest
// become empty views, which the check below rejects because they encode to 0 characters; more than
// 12 do not compile.
constexpr std::array<TextPageSource, kPageCount> PageText = {{
    // Page 0, scene 2
    TextPageSource{{
        u8"                  ",
        u8"        Sammalet  ",
        u8"         tuote    ",
        u8"                  ",
        u8"                  ",
        u8"                  ",
        u8"        Kuura 4   ",
        u8"          ja      ",
        u8"        tuohelle  ",
        u8"                  ",
        u8"                  ",
        u8"                  ",
    }},
    // Page 1, scene 3
    TextPageSource{{
        u8"                  ",
        u8"        \"Rauha    ",
        u8"          teille\" ",
        u8"                  ",
        u8"                  ",
        u8"                  ",
        u8"                  ",
        u8"                  ",
        u8"                  ",
        u8"                  ",
        u8"                  ",
        u8"                  ",
    }},
    // Page 2, scene 4
    TextPageSource{{
        u8"      Ohjelmointi:",
        u8"         Halko    ",
        u8"                  ",
        u8"                  ",
        u8"                  ",
        u8"                  ",
        u8"       Kuvaus:    ",
        u8"         Pakuri   ",
        u8"                  ",
        u8"       Musiikki:  ",
        u8"         Kivikasvo",
        u8"                  ",
    }},
    // Page 3, scene 8
    TextPageSource{{
        u8"                  ",
        u8"                  ",
        u8"  Miksi piti      ",
        u8"                  ",
        u8"     käydä näin?  ",
        u8"                  ",
        u8"                  ",
        u8"                  ",
        u8"                  ",
        u8"                  ",
        u8"                  ",
        u8"                  ",
    }},
    // Page 4, scene 11
    TextPageSource{{
        u8"                  ",
        u8"                  ",
        u8" Mitä on          ",
        u8"                  ",
        u8"   kaiken takana. ",
        u8"                  ",
        u8"                  ",
        u8"                  ",
        u8"                  ",
        u8"                  ",
        u8"                  ",
        u8"                  ",
    }},
    // Page 5, scene 13
    TextPageSource{{
        u8"                  ",
        u8" Kuka             ",
        u8" on               ",
        u8" tämän            ",
        u8" maailman         ",
        u8" herra ?          ",
        u8"                  ",
        u8"                  ",
        u8"                  ",
        u8"                  ",
        u8"                  ",
        u8"                  ",
    }},
    // Page 6, scene 25
    TextPageSource{{
        u8"                  ",
        u8"                  ",
        u8"     Kuka         ",
        u8"     voi          ",
        u8"     olla         ",
        u8"     suurempi     ",
        u8"     luojaa ?     ",
        u8"                  ",
        u8"                  ",
        u8"                  ",
        u8"                  ",
        u8"                  ",
    }},
    // Page 7, scene 26
    TextPageSource{{
        u8"                  ",
        u8"     Kukaan       ",
        u8"     ei           ",
        u8"     voi          ",
        u8"     olla         ",
        u8"     suurempi     ",
        u8"     luojaa...    ",
        u8"                  ",
        u8"                  ",
        u8"                  ",
        u8"                  ",
        u8"                  ",
    }},
    // Page 8, scene 27
    TextPageSource{{
        u8"                  ",
        u8" Ei               ",
        u8" kukaan...        ",
        u8"                  ",
        u8"                  ",
        u8"                  ",
        u8"                  ",
        u8"                  ",
        u8"                  ",
        u8"                  ",
        u8"                  ",
        u8"                  ",
    }},
    // Page 9, scene 29
    TextPageSource{{
        u8"                  ",
        u8"                  ",
        u8"                  ",
        u8"    Kuka          ",
        u8"    turvaa        ",
        u8"    rauhan?       ",
        u8"                  ",
        u8"                  ",
        u8"                  ",
        u8"                  ",
        u8"                  ",
        u8"                  ",
    }},
    // Page 10, scene 31
    TextPageSource{{
        u8"                  ",
        u8"                  ",
        u8"                  ",
        u8"    Teknologia    ",
        u8"    ei tee        ",
        u8"    ihmisestä     ",
        u8"    jumalaa.      ",
        u8"                  ",
        u8"                  ",
        u8"                  ",
        u8"                  ",
        u8"                  ",
    }},
    // Page 11, scene 32
    TextPageSource{{
        u8"                  ",
        u8"                  ",
        u8"                  ",
        u8"    Mikä tie      ",
        u8"    vie kotiin?   ",
        u8"                  ",
        u8"                  ",
        u8"                  ",
        u8"                  ",
        u8"                  ",
        u8"                  ",
        u8"                  ",
    }},
    // Page 12, scene 33
    TextPageSource{{
        u8"                  ",
        u8"                  ",
        u8"           Se tie ",
        u8"           kulkee ",
        u8"           tämän  ",
        u8"           miehen ",
        u8"           kautta.",
        u8"                  ",
        u8"                  ",
        u8"                  ",
        u8"                  ",
        u8"                  ",
    }},
    // Page 13, scene 34
    TextPageSource{{
        u8"                  ",
        u8"                  ",
        u8"                  ",
        u8"                  ",
        u8"                  ",
        u8"                  ",
        u8"                  ",
        u8"             Hän  ",
        u8"            kärsi ",
        u8"           kaikki ",
        u8"           meidän ",
        u8"         syntimme.",
    }},
    // Page 14, scene 35
    TextPageSource{{
        u8"                  ",
        u8"                  ",
        u8"                  ",
        u8"                  ",
        u8"                  ",
        u8"                  ",
        u8"          Tie     ",
        u8"          kulkee  ",
        u8"          Golgatan",
        u8"          ristin  ",
        u8"          kautta. ",
        u8"                  ",
    }},
    // Page 15, scene 36
    TextPageSource{{
        u8"                  ",
        u8" Mitä sinä voit   ",
        u8" tehdä asian      ",
        u8" hyväksi ?        ",
        u8"                  ",
        u8"                  ",
        u8"                  ",
        u8"                  ",
        u8"                  ",
        u8"                  ",
        u8"                  ",
        u8"                  ",
    }},
    // Page 16, scene 37
    TextPageSource{{
        u8"                  ",
        u8"                  ",
        u8"                  ",
        u8" Aivan.           ",
        u8" Et voi           ",
        u8" tehdä            ",
        u8" mitään.          ",
        u8"                  ",
        u8"                  ",
        u8"                  ",
        u8"                  ",
        u8"                  ",
    }},
    // Page 17, scene 38
    TextPageSource{{
        u8"                  ",
        u8"                  ",
        u8"                  ",
        u8"                  ",
        u8" Et yhtään        ",
        u8" mitään.          ",
        u8"                  ",
        u8"                  ",
        u8"                  ",
        u8"                  ",
        u8"                  ",
        u8"                  ",
    }},
    // Page 18, scene 40
    TextPageSource{{
        u8"                  ",
        u8"                  ",
        u8"                  ",
        u8"                  ",
        u8"                  ",
        u8"                  ",
        u8" Kukaan ei        ",
        u8" edes yritä       ",
        u8" tehdä mitään.    ",
        u8"                  ",
        u8"                  ",
        u8"                  ",
    }},
    // Page 19, scene 41
    TextPageSource{{
        u8"                  ",
        u8"                  ",
        u8"                  ",
        u8"                  ",
        u8"                  ",
        u8"                  ",
        u8" Mutta            ",
        u8" pelastus tästä   ",
        u8" helvetistä       ",
        u8" on helppo.       ",
        u8"                  ",
        u8"                  ",
    }},
    // Page 20, scene 42
    TextPageSource{{
        u8"                  ",
        u8"                  ",
        u8"                  ",
        u8"                  ",
        u8"                  ",
        u8"                  ",
        u8"                  ",
        u8"                  ",
        u8" Itseasiassa      ",
        u8" helpompi         ",
        u8" kuin uskotkaan.  ",
        u8"                  ",
    }},
    // Page 21, scene 44
    TextPageSource{{
        u8"                  ",
        u8" Jeesus sanoo :   ",
        u8"\"Minä olen tie,   ",
        u8" totuus ja elämä.\"",
        u8"                  ",
        u8"                  ",
        u8"                  ",
        u8"                  ",
        u8"                  ",
        u8"                  ",
        u8"                  ",
        u8"                  ",
    }},
    // Page 22, scene 45
    TextPageSource{{
        u8"                  ",
        u8" Jeesus sanoo:    ",
        u8"\"Seuraa minua.\"   ",
        u8"                  ",
        u8"                  ",
        u8"                  ",
        u8"                  ",
        u8"                  ",
        u8"                  ",
        u8"                  ",
        u8"                  ",
        u8"                  ",
    }},
    // Page 23, scene 47
    TextPageSource{{
        u8"\"Sillä niin on    ",
        u8"  Jumala maailmaa ",
        u8"  rakastanut,     ",
        u8"  että antoi      ",
        u8"  ainokaisen      ",
        u8"  poikansa, ettei ",
        u8"  yksikään joka   ",
        u8"  häneen uskoo    ",
        u8"  hukkuisi, vaan  ",
        u8"  hänellä olisi   ",
        u8"  iankaikkinen    ",
        u8"  elämä.\"         ",
    }},
}};

// Lies above 127, where code page 437 and UTF-8 part ways, which is why encodeRow needs a case of
// its own for it.
constexpr uint8_t kCodeAUmlaut = 132; // ä in code page 437

// Code page 437 codes of one row, in order; returns how many it found, or -1 when the row
// holds a character the pages have no code for.
constexpr int encodeRow(std::u8string_view row, uint8_t* codes, int capacity)
{
    // Counts characters, not bytes, and is also the position in codes where the next one is
    // stored.
    int count = 0;
    // The two counters move separately: i advances inside the body by the bytes consumed, and
    // count goes up by one a turn. The row "     käydä näin?  " has 21 bytes, as each of its three
    // ä takes two, and gives 18 codes.
    for (std::size_t i = 0; i < row.size(); ++count) {
        uint8_t code = 0;
        // char8_t is unsigned, so this comparison picks out the one-byte characters of UTF-8.
        // Letters, digits and punctuation there have the same number in code page 437, so the byte
        // is used unchanged. In the branch after it, the bound on i + 1 is tested before row[i +
        // 1] is read, so a first byte at the very end of a row gives -1 instead of a read past the
        // view.
        if (row[i] < 0x80) {
            code = static_cast<uint8_t>(row[i]);
            i += 1;
        } else if (row[i] == 0xC3 && i + 1 < row.size() && row[i + 1] == 0xA4) {
            // The bytes C3 A4 are the UTF-8 form of ä and become the single code 132.
            code = kCodeAUmlaut;
            // Skips both bytes; stepping by one would leave A4 to be read as a character of its
            // own, and the row would be refused.
            i += 2;
        } else {
            // An ö, for instance, is C3 B6 and ends up here. Codes stored before the bad character
            // stay in the buffer, so a caller must look at the result before using it.
            return -1;
        }
        // A null codes turns the call into a pure count, as everyRowHoldsOneLine uses it.
        // Characters beyond capacity are still counted but not stored, so the result can be larger
        // than capacity and reveals a row that is too long.
        if (codes != nullptr && count < capacity)
            codes[count] = code;
    }
    // An empty row skips the loop and gives 0.
    return count;
}

// Encodes each row without storing it and compares the count with 18. A row with 17 characters
// returns 17 and one with an unknown character returns -1, so one comparison catches both.
constexpr bool everyRowHoldsOneLine()
{
    // Goes through PageText itself, so new pages are checked without any change here.
    for (const auto& page : PageText)
        for (const auto& row : page)
            if (encodeRow(row, nullptr, 0) != kPageColumns)
                return false;
    return true;
}
// Evaluated by the compiler, so a badly typed row stops the build instead of shifting text on the
// screen. TextPages relies on it, since it does not look at encodeRow's result.
static_assert(everyRowHoldsOneLine(), "every row holds exactly 18 encodable characters");

} // namespace detail

// The lambda is called on the spot and its result is a constant, so the encoding is finished
// before the program runs and drawTextCodes just indexes bytes.
constexpr std::array<TextPage, kPageCount> TextPages = [] {
    // Starts as zeros, and the loops below then replace each of a page's 216 codes, as the check
    // above has proved that each row yields 18.
    std::array<TextPage, kPageCount> pages{};
    // Row r of a page is written from index r * 18 onward: row 0 fills 0 to 17 and row 11 fills
    // 198 to 215, the end of the page. The capacity of 18 keeps a row from running into the next
    // one.
    for (int p = 0; p < kPageCount; ++p)
        for (int r = 0; r < kPageRows; ++r)
            detail::encodeRow(detail::PageText[p][r], pages[p].data() + r * kPageColumns,
                              kPageColumns);
    return pages;
}();
// Index 4 * 18 + 6 = 78. Five spaces and the k fill columns 0 to 5, so the first ä stands in
// column 6; this checks that its two bytes became one code in the right place.
static_assert(TextPages[3][4 * kPageColumns + 6] == detail::kCodeAUmlaut); // käydä
// Index 10 * 18 + 17 = 197, the last column of row 10. The word has nine letters after nine
// spaces, so it must end exactly at the page's right edge.
static_assert(TextPages[2][10 * kPageColumns + 17] == 'o');                // Kivikasvo
// Index 8 * 18 + 17 = 161, again the last column: ten spaces and eight letters fill the row.
static_assert(TextPages[14][8 * kPageColumns + 17] == 'n');                // Golgatan
// Index 11 * 18 + 2 = 200, the first letter after two spaces in the bottom row, which shows that
// the loop over rows reaches the last one.
static_assert(TextPages[23][11 * kPageColumns + 2] == 'e');                // row 11 is used

} // namespace show::text
