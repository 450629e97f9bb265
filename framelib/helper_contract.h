// What the programs and their helpers agree on, in one place: the helpers'
// names, the command lines that start them, and the temporary name under
// which a helper writes its output before the output is complete (which the
// programs remove when a killed helper leaves it behind). The programs
// (framelib) and the helpers (converters/) both build on this, so that
// neither side can change it alone.
#pragma once

#include <cstddef>

// The helpers, as the command lines name them.
#define DECODER_NAME "gif2rgb"
#define CONVERTER_NAME "raw2tiff"
#define DELETER_NAME "del"

// The raw file name to produce, the base name of the GIF frame to decode.
#define DECODE_COMMAND_FORMAT DECODER_NAME " -1 -o %s %s.gif"
// The PPM file to convert, the base name of the TIFF file to produce.
#define CONVERT_COMMAND_FORMAT CONVERTER_NAME " -c packbits %s %s.tif"
// The name of the file to delete.
#define DELETE_COMMAND_FORMAT DELETER_NAME " %s"

// The helper a command line starts (DECODER_NAME, CONVERTER_NAME or
// DELETER_NAME) when the line begins with its name and a space; null for
// any other line. *arguments, when given, points at what follows the space.
const char* helper_of_command(const char* line, const char** arguments);

// A helper's temporary output name: "<dir>.<name>.XXXXXX" for the output
// "<dir><name>", where <dir> is the first dir_length characters of path
// (its directory and separator, or nothing) and XXXXXX six letters or
// digits. helper_temp_pattern writes it with the X's themselves into temp
// (size bytes); -1 when it does not fit.
enum { HELPER_TEMP_SUFFIX_LENGTH = 6 };
int helper_temp_pattern(const char* path, size_t dir_length, char* temp, size_t size);

// Replaces the X's that end a pattern with letters and digits made from
// the bytes.
void helper_temp_fill(char* temp, const unsigned char bytes[HELPER_TEMP_SUFFIX_LENGTH]);

// Whether `entry`, a name in a directory, is a helper's temporary name for
// the output `name` in the same directory.
bool is_helper_temp_name(const char* entry, const char* name);
