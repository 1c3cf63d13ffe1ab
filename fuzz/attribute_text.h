// The fuzz input as an attribute value: the bytes up to the first zero byte,
// in a block of exactly that size, so that a read past the terminator shows.
#pragma once

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

struct AttributeText {
    char* text;

    AttributeText(const uint8_t* data, size_t size) {
        const void* zero = memchr(data, 0, size);
        size_t length = zero ? static_cast<const uint8_t*>(zero) - data : size;
        text = static_cast<char*>(malloc(length + 1));
        memcpy(text, data, length);
        text[length] = 0;
    }
    ~AttributeText() { free(text); }
    AttributeText(const AttributeText&) = delete;
    AttributeText& operator=(const AttributeText&) = delete;
};
