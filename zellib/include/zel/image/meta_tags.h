// The typed meta tag adapters: for each value type a writer that fills a tag
// and a reader that checks a tag and parses its values back. Every reader
// error is a _nvserror_runtime; readers never change their tag.
#pragma once

#include <zel/image/meta_tag.h>
#include <zel/image/meta_tag_binary.h>
#include <zel/image/meta_tag_float.h>
#include <zel/image/meta_tag_history.h>
#include <zel/image/meta_tag_int.h>
#include <zel/image/meta_tag_object.h>
#include <zel/image/meta_tag_rational.h>
#include <zel/image/meta_tag_string.h>
