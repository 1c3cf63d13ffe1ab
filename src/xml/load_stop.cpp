// The reasons a load gives false, in words. Apart from the reader so that only
// the tools and tests that tell a user why carry these texts.
#include "xml/xml_document.h"

// The limits named below.
static_assert(LongestElementName == 16 && LongestName == 256 && LongestText == 4000,
              "the texts below name the reader's limits");

// Gives a string literal, which outlives the document and must not be freed. The switch has no
// default, so compilers that check enum switches can point out a reason without a case.
const char* describe(LoadStop stop) {
    switch (stop) {
    case StopNone: return "the reader stopped for no recorded reason";
    case StopNoMemory: return "there was not enough memory to read it";
    case StopEmptyInput: return "the text is empty";
    case StopTextOutsideElement:
        return "text outside any element: only white space may stand before the first element, "
               "between top-level elements and after the last";
    case StopEndTagOutsideElement: return "an end tag with no element open";
    // An empty end tag, "</>", closes whatever is open and does not lead here.
    case StopEndTagMismatch: return "an end tag does not match the open element";
    // A name of exactly 16 bytes still fits; a 17th byte that does not end it causes this stop.
    case StopElementNameTooLong: return "an element name is longer than 16 bytes";
    case StopAttributeNameTooLong: return "an attribute name is longer than 256 bytes";
    case StopAttributeValueTooLong: return "an attribute value is longer than 4,000 bytes";
    case StopTargetTooLong: return "a processing instruction's name is longer than 256 bytes";
    case StopEndTagNameTooLong: return "an end tag's name is longer than 256 bytes";
    case StopDocTypeTooLong: return "the DOCTYPE text is longer than 256 bytes";
    // The very next byte is tested, so even a space, as in a= "x", ends here.
    case StopMissingQuote: return "an attribute's \"=\" is not directly followed by a quote (\" or ')";
    case StopBadTagEnd: return "a tag ends in \"?\", or in a \"/\" not directly followed by \">\"";
    case StopBadInstructionEnd: return "a processing instruction does not end in \"?>\"";
    // Markers are matched case-sensitively: "<!doctype " stops at its space.
    case StopUnknownDeclaration:
        return "markup the reader does not take: \"<!\" followed by something other than a comment (<!--), "
               "a CDATA section (<![CDATA[) or a DOCTYPE declaration";
    case StopEndInsideMarkup:
        return "the text ends inside a tag (or a comment, CDATA section, declaration or quoted value)";
    // The input ran out between pieces of markup, as after "<a>text", rather than within one.
    case StopEndInsideElement: return "the text ends while an element is still open";
    }
    // Reached by a value that matches no case.
    return "unknown reason";
}
