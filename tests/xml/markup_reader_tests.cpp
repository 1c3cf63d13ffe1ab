// The markup reader over real handles: every construct, limit and failure.
#include <gtest/gtest.h>

#include <ctype.h>

#include <string>
#include <vector>

#include "document_input.h"
#include "reference_reader.h"
#include "tree_check.h"
#include "tree_text.h"
#include "xml/markup_reader.h"

namespace {

// The tree is in treeText's notation: E, T, C, M, P and Y stand for element, text, CDATA, comment,
// instruction and document type, A for an attribute and B for decoded hex. Attributes and then
// children follow in brackets, so an element a with b="1" and the text t is E(a)[A(b=1),T(t)].
struct ReaderRow {
    std::string input;
    bool result;
    std::string tree;  // the tree after load, also after a failure
};

// Loads the row from a file and from a pipe; both must give the same.
void expectRow(const ReaderRow& row) {
    // Each feed gets a document of its own. The tree is compared whatever load returned, so a
    // failing row also fixes which nodes had joined the tree before the stop.
    for (Feed feed : {Feed::File, Feed::Pipe}) {
        std::string shown = escapedBytes(row.input.size() > 120 ? row.input.substr(0, 120) + "..." : row.input);
        SCOPED_TRACE(std::string(feedName(feed)) + " input " + shown);
        LoadedDocument loaded;
        ASSERT_NO_FATAL_FAILURE(loadBytes(row.input, feed, loaded));
        EXPECT_EQ(row.result, loaded.result);
        EXPECT_EQ(row.tree, treeText(loaded.root()));
        std::string problem;
        EXPECT_TRUE(checkLoad(*loaded.document, loaded.result, row.input, problem)) << problem;
    }
}

void expectRows(const std::vector<ReaderRow>& rows) {
    for (const ReaderRow& row : rows) ASSERT_NO_FATAL_FAILURE(expectRow(row));
}

const std::string nul(1, '\0');

// Bytes up to 0x20 are blanks between constructs. Outside an element plain text is an error, but
// CDATA is not. What came before a fault stays: "<a/>x" fails and keeps E(a). "<>" opens an
// element with an empty name, which "</>" closes.
TEST(MarkupReader, DocumentLevel) {
    expectRows({
        {" \t\r\n ", true, ""},
        {nul + "\x01\x1f \x20", true, ""},
        {"<a/><b/>", true, "E(a),E(b)"},
        {"  <a/>\n", true, "E(a)"},
        {"x", false, ""},
        {"<a/>x", false, "E(a)"},
        {"<a/> y ", false, "E(a)"},
        {"\xEF\xBB\xBF<a/>", false, ""},
        {"</a>", false, ""},
        {"<![CDATA[x<y]]>", true, "C(x<y)"},
        {"<!--c--><a/><!--d-->", true, "M(c),E(a),M(d)"},
        {"<", false, ""},
        {"<>", false, "E()"},
        {"<></>", true, "E()"},
    });
}

// An attribute name runs to a blank, "=" or ">", so "/" is part of it: "<a b/>" has an attribute
// b/ and leaves a open, which is why it fails and "<a b/></a>" succeeds. "=" can also begin a
// name, as in "=x/". The element joins the tree when the tag's ">" or "/" is met: "<a/ >" fails
// and keeps E(a), while "<a?>" leaves nothing. Repeated attributes are both kept, in order.
TEST(MarkupReader, StartAndEmptyElementTags) {
    expectRows({
        {"<file name=\"x\"/>", true, "E(file)[A(name=x)]"},
        {"<br/>", true, "E(br)"},
        {"<br />", true, "E(br)"},
        {"<a b/>", false, "E(a)[A(b/)]"},
        {"<a b/></a>", true, "E(a)[A(b/)]"},
        {"<a/ >", false, "E(a)"},
        {"<a/b>", false, "E(a)"},
        {"<a?>", false, ""},
        {"<a b=\"1\"?>", false, ""},
        {"<a b=\"1\"c=\"2\"/>", true, "E(a)[A(b=1),A(c=2)]"},
        {"<a b = \"1\"></a>", true, "E(a)[A(b),A(=),A(\"1\")]"},
        {"<a b=1>", false, ""},
        {"<a b= \"1\"/>", false, ""},
        {"<a b='\"x\"' c=\"it's\"/>", true, "E(a)[A(b=\"x\"),A(c=it's)]"},
        {"<a b=\"&quot;\"/>", true, "E(a)[A(b=\")]"},
        {"<a b=\"x>y</z/\n\"/>", true, "E(a)[A(b=x>y</z/\\x0A)]"},
        {"<a b=\"\"/>", true, "E(a)[A(b=)]"},
        {"<a b=\"1\" b=\"2\"/>", true, "E(a)[A(b=1),A(b=2)]"},
        {"<a =x/></a>", true, "E(a)[A(=x/)]"},
        {"<a \"q\" <p/></a>", true, "E(a)[A(\"q\"),A(<p/)]"},
        {"<a<b></a<b>", true, "E(a<b)"},
        {"<a\tb='1'\n\rc='2'  />", true, "E(a)[A(b=1),A(c=2)]"},
        {"<a&amp;b></a&b>", true, "E(a&b)"},
        {"<a&amp;b></a&amp;b>", false, "E(a&b)"},
        {"<a b=\"1\"", false, ""},
        {"<a b=\"1", false, ""},
        {"<a b=", false, ""},
        {"<a b", false, ""},
        {"<a ", false, ""},
        {"<a", false, ""},
        {"<a/", false, "E(a)"},
    });
}

// An end tag without a name closes whatever element is open. Otherwise the name has to match whole
// and in case, and what follows a blank after it is passed over up to ">". The comparison is with
// the innermost open element alone: in "<a><b></a>" the end tag meets b and fails.
TEST(MarkupReader, EndTagsAndNesting) {
    expectRows({
        {"<a></a>", true, "E(a)"},
        {"<a></>", true, "E(a)"},
        {"<a></ >", true, "E(a)"},
        {"<a></a x>", true, "E(a)"},
        {"<a></a\n>", true, "E(a)"},
        {"<a></b>", false, "E(a)"},
        {"<a></A>", false, "E(a)"},
        {"<a></ab>", false, "E(a)"},
        {"<ab></a>", false, "E(ab)"},
        {"<a></a", false, "E(a)"},
        {"<a></a ", false, "E(a)"},
        {"<a></", false, "E(a)"},
        {"<a><b></b></a>", true, "E(a)[E(b)]"},
        {"<a><b></a>", false, "E(a)[E(b)]"},
        {"<a><b/><c>t</c></a><d/>", true, "E(a)[E(b),E(c)[T(t)]],E(d)"},
        {"<a>", false, "E(a)"},
        {"<a>x", false, "E(a)[T(x)]"},
        {"<a></a></a>", false, "E(a)"},
    });
}

// A run starts at its first byte above 0x20 and ends at the next "<", so leading blanks are
// dropped and trailing ones kept. A run of nothing but blanks leaves no node. A zero byte before
// the start counts as a blank; one after it cuts the value shown.
TEST(MarkupReader, TextRuns) {
    expectRows({
        {"<a>  x y  </a>", true, "E(a)[T(x y  )]"},
        {"<a>x<b/>y</a>", true, "E(a)[T(x),E(b),T(y)]"},
        {"<a>&lt;x&gt;</a>", true, "E(a)[T(<x>)]"},
        {"<a>a>b</a>", true, "E(a)[T(a>b)]"},
        {"<a> \n </a>", true, "E(a)"},
        {"<a>x" + nul + "y</a>", true, "E(a)[T(x)]"},
        {"<a>" + nul + "x</a>", true, "E(a)[T(x)]"},
        {"<a>x\ny\n</a>", true, "E(a)[T(x\\x0Ay\\x0A)]"},
    });
}

// The instruction joins the tree at its "?>", so a bad end leaves no node even when an attribute
// had been read. "?" ends an attribute's name here: "a b?>" gives a and b.
TEST(MarkupReader, ProcessingInstructions) {
    expectRows({
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>", true, "P(xml)[A(version=1.0),A(encoding=UTF-8)]"},
        {"<?xml version=\"1.0\" ?>\n<a/>", true, "P(xml)[A(version=1.0)],E(a)"},
        {"<?xml version=\"1.0\"? >", false, ""},
        {"<?xml version=\"1.0\">", false, ""},
        {"<?xml version=\"1.0\"/>", false, ""},
        {"<?pi?>", true, "P(pi)"},
        {"<?" "?>", true, "P()"},  // split: not a trigraph
        {"<?/?>", false, ""},  // "/" ends the target and the list
        {"<?pi a b?>", true, "P(pi)[A(a),A(b)]"},
        {"<?pi", false, ""},
        {"<?pi ?", false, ""},
        {"<a><?p q='1'?></a>", true, "E(a)[P(p)[A(q=1)]]"},
    });
}

// The opening dashes cannot serve as closing ones: "<!--->" is a comment still open, and
// "<!--->-->" holds "->". The first "-->" after them closes, so "<!--x--->" holds "x-". References
// are decoded in comments and in CDATA. A document type drops leading blanks, keeps trailing ones
// and ends at the first ">", so the nested declaration leaves Y(x [<!ELEMENT a) before the load
// fails at "]".
TEST(MarkupReader, Declarations) {
    expectRows({
        {"<!-- a -- b -->", true, "M( a -- b )"},
        {"<!---->", true, "M()"},
        {"<!--->", false, ""},
        {"<!--->-->", true, "M(->)"},
        {"<!--x--->", true, "M(x-)"},
        {"<!-- &amp; -->", true, "M( & )"},
        {"<!--", false, ""},
        {"<!-- x --", false, ""},
        {"<!DOCTYPE catalog>", true, "Y(catalog)"},
        {"<!DOCTYPE catalog >", true, "Y(catalog )"},
        {"<!DOCTYPE\n\t catalog>", true, "Y(catalog)"},
        {"<!DOCTYPE >", true, "Y()"},
        {"<!DOCTYPE>", false, ""},
        {"<!DOCTYPE", false, ""},
        {"<!DOCTYPE x", false, ""},
        {"<!doctype x>", false, ""},
        {"<!DOCTYPEx y>", false, ""},
        {"<!DOCTYPE x [<!ELEMENT a>]>", false, "Y(x [<!ELEMENT a)"},
        {"<![CDATA[]]>", true, "C()"},
        {"<![CDATA[x]]]>", true, "C(x])"},
        {"<![CDATA[&lt;<a>]]>", true, "C(<<a>)"},
        {"<![CDATA[x]]", false, ""},
        {"<![cdata[x]]>", false, ""},
        {"<a><!DOCTYPE d><!--c--><?p q?><![CDATA[z]]></a>", true, "E(a)[Y(d),M(c),P(p)[A(q)],C(z)]"},
        {"<!>", false, ""},
        {"<!x>", false, ""},
        {"<! -->", false, ""},
        {"<!ELEMENT a>", false, ""},
        {"<!", false, ""},
        {"<!-", false, ""},
    });
}

// Bytes above 0x7F are ordinary in names, values and text; compared as negative chars they would
// pass for blanks. A zero byte inside a tag ends the name before it like a blank, and inside
// quotes it cuts the value shown.
TEST(MarkupReader, HighBytesAndZeroBytes) {
    expectRows({
        {"<\xC3\xA4 n=\"\xFF\x80\">\xE2\x82\xAC</\xC3\xA4>", true,
         "E(\\xC3\\xA4)[A(n=\\xFF\\x80),T(\\xE2\\x82\\xAC)]"},
        {"<a" + nul + "b/></a>", true, "E(a)[A(b/)]"},
        {"<a b=\"x" + nul + "y\"/>", true, "E(a)[A(b=x)]"},
        {"<a>\x80\xFF\x7F</a>", true, "E(a)[T(\\x80\\xFF\\x7F)]"},
        {"<a></a" + nul + ">", true, "E(a)"},
    });
}

std::string repeated(const std::string& piece, size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) text += piece;
    return text;
}

// Limits count input bytes before decoding: each side of every edge.
TEST(MarkupReader, TokenLimits) {
    // Four times "&gt;" is 16 bytes and fits, though it decodes to four characters; an x after it
    // is the seventeenth byte and is refused.
    std::string name16(16, 'n'), name17(17, 'n');
    std::string long256(256, 'v'), long257(257, 'v');
    // Text has a limit of 4000 bytes too, but one byte more costs the node and not the load: 800
    // times "&amp;" is 4000 bytes, and with an x after them the result is E(a) without a text.
    std::string value4000(4000, 'v'), value4001(4001, 'v');
    std::string cjk765 = repeated("\xE4\xB8\xAD", 255);  // 255 characters of a file name, 3 bytes each
    expectRows({
        {"<" + name16 + "/>", true, "E(" + name16 + ")"},
        {"<" + name17 + "/>", false, ""},
        {"<" + repeated("&gt;", 4) + "></>", true, "E(>>>>)"},
        {"<" + repeated("&gt;", 4) + "x/>", false, ""},
        {"<a " + long256.substr(1) + "/></a>", true, "E(a)[A(" + long256.substr(1) + "/)]"},
        {"<a " + long256 + "/></a>", false, ""},  // the "/" is the 257th name byte
        {"<a " + long256 + "></a>", true, "E(a)[A(" + long256 + ")]"},
        {"<a " + long256 + "=\"1\"/>", true, "E(a)[A(" + long256 + "=1)]"},
        {"<a " + long257 + "=\"1\"/>", false, ""},
        {"<a b=\"" + long256 + "\"/>", true, "E(a)[A(b=" + long256 + ")]"},
        {"<a b=\"" + long257 + "\"/>", true, "E(a)[A(b=" + long257 + ")]"},
        {"<a b=\"" + cjk765 + "\"/>", true, "E(a)[A(b=" + escapedBytes(cjk765) + ")]"},
        {"<a b=\"" + value4000 + "\" c='1'/>", true, "E(a)[A(b=" + value4000 + "),A(c=1)]"},
        {"<a b=\"" + value4001 + "\"/>", false, ""},
        {"<a b=\"" + repeated("&lt;", 1000) + "\"/>", true, "E(a)[A(b=" + std::string(1000, '<') + ")]"},
        {"<a b=\"" + repeated("&lt;", 1000) + "x\"/>", false, ""},
        {"<?" + long256 + "?>", true, "P(" + long256 + ")"},
        {"<?" + long257 + "?>", false, ""},
        {"<?xml a=\"" + value4000 + "\"?>", true, "P(xml)[A(a=" + value4000 + ")]"},
        {"<a></" + long257 + ">", false, "E(a)"},
        {"<!DOCTYPE " + long256 + ">", true, "Y(" + long256 + ")"},
        {"<!DOCTYPE " + long257 + ">", false, ""},
        {"<a>" + repeated("&amp;", 800) + "</a>", true, "E(a)[T(" + std::string(800, '&') + ")]"},
        {"<a>" + repeated("&amp;", 800) + "x</a>", true, "E(a)"},
        {"<!" + long257, false, ""},
    });
}

// Text runs, comments and CDATA sections longer than the reader keeps are read
// to their end and leave no node; the shorter ones are kept whole, and the
// elements around either are whole. The contents hold bytes that begin a
// terminator without ending it, and lengths put the terminator across the
// 64 KiB read chunks.
TEST(MarkupReader, LongTextsArePassedOver) {
    // The text form has no delimiters of its own: the tags before and after bound the run. longest
    // is the greatest number of content bytes still kept.
    struct Form {
        const char* name;
        std::string open, close;
        size_t longest;
        char letter;
    };
    const Form forms[] = {
        {"text", "", "", LongestText, 'T'},
        {"comment", "<!--", "-->", LongestMarkedText, 'M'},
        {"CDATA", "<![CDATA[", "]]>", LongestMarkedText, 'C'},
    };
    const std::string pattern = "x->-]>]\xE6\x97\xA5 ";  // no "<", "-->" or "]]>" anywhere in its repeats
    const std::string before = "<c><b/>", after = "<d e=\"1\"/></c>";
    for (const Form& form : forms) {
        size_t start = before.size() + form.open.size();
        // The lengths around longest try both sides of the limit. Those made with start move the
        // terminator over the end of the first chunk: for a comment start is 11, so with chunks of
        // 65536 bytes length 65523 fills bytes 11 to 65533, "--" ends one chunk and ">" begins the
        // next. The two lengths after it leave one dash in the first chunk, then none.
        const size_t lengths[] = {1, form.longest, form.longest + 1, form.longest + 2, form.longest + 3, 65536,
                                  ReadBufferSize - 2 - start, ReadBufferSize - 1 - start, ReadBufferSize - start,
                                  3 * ReadBufferSize + 5};
        for (size_t length : lengths) {
            std::string content;
            while (content.size() < length) content += pattern;
            // The cut may leave a "-" or "]" last, and the content still ends where it should:
            // "x-" before "-->" reads "x--->", whose first "-->" begins at its third byte.
            content.resize(length);
            if (form.letter == 'T') content[0] = 'x';  // a run begins at its first byte above 0x20
            bool kept = length <= form.longest;
            std::string node = kept ? std::string(1, form.letter) + "(" + escapedBytes(content) + ")," : "";
            SCOPED_TRACE(std::string(form.name) + " of " + std::to_string(length) + " bytes");
            std::string input = before + form.open + content + form.close + after;
            ASSERT_NO_FATAL_FAILURE(expectRow({input, true, "E(c)[E(b)," + node + "E(d)[A(e=1)]]"}));
            LoadedDocument loaded;
            ASSERT_NO_FATAL_FAILURE(loadBytes(input, Feed::File, loaded));
            // A text passed over counts once, and by its content bytes without the delimiters; a
            // kept one counts in neither.
            EXPECT_EQ(kept ? 0u : 1u, loaded.document->skippedTexts);
            EXPECT_EQ(kept ? 0u : length, loaded.document->skippedTextBytes);
        }
    }
    // A long one left open is still the end of the input inside it.
    expectRows({
        {"<a><!--" + std::string(70000, 'c') + "--", false, "E(a)"},
        {"<a><![CDATA[" + std::string(70000, 'c') + "]]", false, "E(a)"},
        {"<a>" + std::string(70000, 't'), false, "E(a)"},
    });
}

// Thumbnails and file contents are kept whole as the bytes their hex stands
// for (shown again in upper-case hex), archive lists as text; hex that does
// not read leaves no node and is counted.
TEST(MarkupReader, StoredTextsAreKeptWhole) {
    // The digits come to 3 * 65536 + 6 = 196614, an even count, as an odd one would be bad hex.
    // The list holds no "<" and no "]]>", so it can stand both as text and in CDATA.
    std::string digits, bytesShown, list;
    for (size_t at = 0; digits.size() < 3 * ReadBufferSize + 6; ++at) digits += "0123456789abcdefABCDEF"[at % 22];
    for (char digit : digits) bytesShown += static_cast<char>(toupper(static_cast<unsigned char>(digit)));
    while (list.size() < 2 * ReadBufferSize + 3) list += "-rw-r--r--?u?g?12?Jan 5 3:07 2011?a&amp;b/c]]d]>e?F?\n";
    // The row with the list as text expects it decoded. In the CDATA of this element references
    // stay as written, unlike CDATA elsewhere, so that row expects the list itself.
    std::string listDecoded = list;
    for (size_t at; (at = listDecoded.find("&amp;")) != std::string::npos;) listDecoded.replace(at, 5, "&");
    struct Row {
        const char* name;
        std::string input;
        bool result;
        std::string tree;
        uint64_t badHex;
        uint64_t passedOver = 0;
    };
    // Each text is judged alone: in the row with two texts 41 gives B(41), and the single digit
    // after it is bad. Empty CDATA is good hex of no bytes and gives B(). Where the input ends,
    // the plain text read so far is kept, but CDATA without its "]]>" leaves no node. A bad hex
    // text is not counted as passed over.
    const Row rows[] = {
        {"thumbnail in CDATA", "<thumb><![CDATA[89504E47]]></thumb>", true, "E(thumb)[B(89504E47)]", 0},
        {"contents in lower case", "<content>0a0B</content>", true, "E(content)[B(0A0B)]", 0},
        {"empty CDATA", "<content><![CDATA[]]></content>", true, "E(content)[B()]", 0},
        {"odd count", "<content>ABC</content>", true, "E(content)", 1},
        {"a blank inside", "<thumb><![CDATA[89 50]]></thumb>", true, "E(thumb)", 1},
        {"a reference", "<content>4&amp;</content>", true, "E(content)", 1},
        {"long hex text", "<content>" + digits + "</content>", true, "E(content)[B(" + bytesShown + ")]", 0},
        {"long hex CDATA", "<thumb><![CDATA[" + digits + "]]></thumb>", true, "E(thumb)[B(" + bytesShown + ")]", 0},
        {"long list text", "<archivecontent>" + list + "</archivecontent>", true,
         "E(archivecontent)[T(" + escapedBytes(listDecoded) + ")]", 0},
        {"long list CDATA", "<archivecontent><![CDATA[" + list + "]]></archivecontent>", true,
         "E(archivecontent)[C(" + escapedBytes(list) + ")]", 0},
        {"brackets before the end", "<archivecontent><![CDATA[a]]]]></archivecontent>", true,
         "E(archivecontent)[C(a]])]", 0},
        {"two texts", "<content>41<x/>4</content>", true, "E(content)[B(41),E(x)]", 1},
        {"other elements still pass over", "<comment>" + digits + "</comment>", true, "E(comment)", 0, 1},
        {"input ends in the text", "<content>41", false, "E(content)[B(41)]", 0},
        {"input ends in the CDATA", "<thumb><![CDATA[" + digits + "]]", false, "E(thumb)", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NO_FATAL_FAILURE(expectRow({row.input, row.result, row.tree}));
        LoadedDocument loaded;
        ASSERT_NO_FATAL_FAILURE(loadBytes(row.input, Feed::Pipe, loaded));
        EXPECT_EQ(row.badHex, loaded.document->badHexTexts);
        EXPECT_EQ(row.passedOver, loaded.document->skippedTexts);
    }
}

// A byte that is no digit, just outside the digits' and letters' ranges or
// above 0x7F, at any place of a hex text makes it bad; the same text all
// digits decodes.
TEST(MarkupReader, HexDigitsNextToTheirRangesAreBad) {
    const std::string digits = "0123456789abcdefABCDEF09";
    // "/" and ":" lie next to 0 to 9, "@" and "G" next to A to F, the backquote and "g" next to a
    // to f. 0xB9 and 0xC6 are "9" and "F" with the top bit set, so a test that dropped that bit
    // would take them for digits. A blank at place 0 is bad either way: kept it is no digit, and
    // dropped as a leading blank it leaves 23 digits, an odd count.
    for (char bad : std::string("/:@G`g\x80\xB9\xC6 ")) {
        // Eighteen places are nine pairs, so the bad byte stands both first and second in a pair.
        for (size_t place = 0; place < 18; ++place) {
            std::string hex = digits;
            hex[place] = bad;
            std::string name = "byte " + std::to_string((unsigned char)bad) + " at " + std::to_string(place);
            SCOPED_TRACE(name);
            LoadedDocument loaded;
            ASSERT_NO_FATAL_FAILURE(loadBytes("<content>" + hex + "</content>", Feed::Pipe, loaded));
            EXPECT_EQ(1u, loaded.document->badHexTexts);
        }
    }
    ASSERT_NO_FATAL_FAILURE(expectRow({"<content>" + digits + "</content>", true,
                                       "E(content)[B(0123456789ABCDEFABCDEF09)]"}));
}

// The truncation test below searches this text for "?>", "catalog>", "hand -->" and "</catalog>",
// so an edit has to keep the first place of each where a construct ends.
const char sampleDocument[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE catalog>\n"
    "<!-- made by hand -->\n"
    "<catalog name=\"Family\" time=\"2003-07-14 18:30:00\">\n"
    "  <media name='Disc 1'>\n"
    "    <directory name=\"Fotos &amp; Filme\">\n"
    "      <file name=\"a.jpg\" size=\"1.5 Mb\"/>\n"
    "      <file name=\"b\xC3\xA4.txt\" size=\"12 Kb\"><note>x &lt; y</note></file>\n"
    "      <![CDATA[raw]]><?pi a?>\n"
    "    </directory>\n"
    "  </media>\n"
    "</catalog>\n"
    "<!-- after -->  \n";

// Every cut of a sample document loads to true or false with a sound tree,
// and true only where the cut leaves nothing open.
TEST(MarkupReader, TruncatedAtEveryPosition) {
    std::string whole = sampleDocument;
    size_t catalogEnd = whole.find("</catalog>") + strlen("</catalog>");
    size_t afterEnd = whole.find("-->", catalogEnd) + 3;
    // The lengths at which nothing is open: 0, 38 after the XML declaration, 57 after the document
    // type, then after the first comment, the root element and the last comment. find gives the
    // first hit, so "catalog>" is the one in the document type; it and "hand -->" are 8 bytes
    // long.
    const size_t completePrefixes[] = {
        0, whole.find("?>") + 2, whole.find("catalog>") + 8, whole.find("hand -->") + 8,
        catalogEnd, afterEnd};
    for (size_t length = 0; length <= whole.size(); ++length) {
        std::string input = whole.substr(0, length);
        // A prefix is complete when it ends at, or in whitespace after, a
        // complete top-level construct.
        size_t meaningful = input.find_last_not_of(" \n");
        // Length 58 includes the newline after the document type; its meaningful part is 57, so it
        // is complete as well.
        meaningful = meaningful == std::string::npos ? 0 : meaningful + 1;
        bool complete = false;
        for (size_t end : completePrefixes) complete = complete || meaningful == end;
        for (Feed feed : {Feed::File, Feed::Pipe}) {
            if (feed == Feed::Pipe && length % 7 != 0 && length != whole.size()) continue;
            SCOPED_TRACE("length " + std::to_string(length) + " " + feedName(feed));
            LoadedDocument loaded;
            ASSERT_NO_FATAL_FAILURE(loadBytes(input, feed, loaded));
            // Length 0 matches the first entry of the list, but empty input fails.
            EXPECT_EQ(complete && length > 0, loaded.result);
            std::string problem;
            EXPECT_TRUE(checkLoad(*loaded.document, loaded.result, input, problem)) << problem;
        }
    }
}

// The newlines and indentation between the tags leave no text nodes.
TEST(MarkupReader, SampleDocumentTree) {
    expectRow({sampleDocument, true,
               "P(xml)[A(version=1.0),A(encoding=UTF-8)],Y(catalog),M( made by hand ),"
               "E(catalog)[A(name=Family),A(time=2003-07-14 18:30:00),"
               "E(media)[A(name=Disc 1),E(directory)[A(name=Fotos & Filme),"
               "E(file)[A(name=a.jpg),A(size=1.5 Mb)],"
               "E(file)[A(name=b\\xC3\\xA4.txt),A(size=12 Kb),E(note)[T(x < y)]],"
               "C(raw),P(pi)[A(a)]]]],M( after )"});
}

// Small random edits of the sample document, with the bytes that matter to
// the grammar, read from a file or a pipe and compared with the reference.
TEST(MarkupReader, EditedSamplesMatchReference) {
    // The zero byte is one of the choices: sizeof minus one drops just the literal's own
    // terminator and leaves 19 bytes.
    const char interesting[] = "<>/?!=\"' \n-[]&;xD\0\xC3";
    // A fixed start gives the same 400 edits on every run, so the number in a failure message
    // finds the input again.
    uint32_t state = 2024;
    // A linear congruential step that wraps at 32 bits. It uses the upper 16 bits, since the low
    // bits of such a generator repeat after short cycles. Results stay below 65536, which is
    // enough for positions in the sample.
    auto random = [&state](uint32_t limit) {
        state = state * 1103515245u + 12345u;
        return (state >> 16) % limit;
    };
    int accepted = 0;
    for (int edit = 0; edit < 400; ++edit) {
        std::string input = sampleDocument;
        for (uint32_t changes = 1 + random(3); changes > 0; --changes) {
            size_t at = random(uint32_t(input.size()));
            char byte = interesting[random(sizeof interesting - 1)];
            // Overwrites a byte, inserts one before it, or erases one to four; an erase that
            // reaches past the end stops there.
            switch (random(3)) {
            case 0: input[at] = byte; break;
            case 1: input.insert(input.begin() + at, byte); break;
            default: input.erase(at, 1 + random(4)); break;
            }
        }
        Feed feed = edit % 2 ? Feed::Pipe : Feed::File;
        LoadedDocument loaded;
        ASSERT_NO_FATAL_FAILURE(loadBytes(input, feed, loaded));
        std::string problem;
        EXPECT_TRUE(checkLoad(*loaded.document, loaded.result, input, problem))
            << "edit " << edit << " " << feedName(feed) << " input " << escapedBytes(input) << ": " << problem;
        accepted += loaded.result;
    }
    // Both outcomes must be well represented for the comparison to mean much.
    EXPECT_GT(accepted, 40);
    EXPECT_LT(accepted, 360);
}

// A million nested elements: no recursion in the reader, nor in the checks.
TEST(MarkupReader, MillionNestedElements) {
    // With the x in the middle the input has 7000001 bytes: three for each start tag and four for
    // each end tag.
    const size_t depth = 1000000;
    std::string open = repeated("<a>", depth);
    std::string close = repeated("</a>", depth);
    for (Feed feed : {Feed::File, Feed::Pipe}) {
        LoadedDocument loaded;
        ASSERT_NO_FATAL_FAILURE(loadBytes(open + "x" + close, feed, loaded));
        EXPECT_TRUE(loaded.result) << feedName(feed);
        std::string problem;
        EXPECT_TRUE(checkTree(*loaded.document, problem)) << problem;
        size_t levels = 0;
        const XmlNode* node = loaded.root()->firstChild;
        for (; node && node->type == Element; node = node->firstChild) ++levels;
        EXPECT_EQ(depth, levels);
        ASSERT_NE(nullptr, node);
        EXPECT_STREQ("x", node->value);
        // Each level writes "E(a)" and two brackets, six characters, and the text "T(x)" four:
        // 6000004 in all.
        EXPECT_EQ(6 * depth + 4, treeText(loaded.root()).size());  // E(a)[ ... T(x) ... ]
    }
    // Cutting four characters drops one end tag, so the outermost element is still open when the
    // input ends.
    LoadedDocument unclosed;
    ASSERT_NO_FATAL_FAILURE(loadBytes(open + close.substr(4), Feed::File, unclosed));
    EXPECT_FALSE(unclosed.result);
}

}  // namespace
