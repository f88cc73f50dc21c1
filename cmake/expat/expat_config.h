/* What expat's own configure step would find out, for the builds that
   compile expat from its sources (cmake/expat-source.cmake): the features
   Debian's libexpat is built with, and an entropy source for the hash salt
   (rand_s on Windows, getrandom or /dev/urandom elsewhere). */
#ifndef EXPAT_CONFIG_H
#define EXPAT_CONFIG_H 1

#define BYTEORDER 1234
#define XML_CONTEXT_BYTES 1024
#define XML_DTD 1
#define XML_NS 1

#if !defined(_WIN32)
#define HAVE_GETRANDOM 1
#define XML_DEV_URANDOM 1
#endif

#endif
