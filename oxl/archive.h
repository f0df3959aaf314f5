// Archive records shared by the archive reader, the archive writer and the
// simple formats that install the generic archive operations.
#ifndef OXL_ARCHIVE_H
#define OXL_ARCHIVE_H

#include "oxl/oxl.h"

struct htab;

// One symbol of an archive's symbol map.
struct armap_entry {
  const char *name;
  file_ptr file_offset;
};

// The per-archive data (format_data of an archive).
struct archive_data {
  file_ptr first_file_filepos;
  htab *cache;
  armap_entry *symdefs;
  uint32_t symdef_count;
  char *extended_names;
  uint32_t extended_names_size;
  int32_t armap_timestamp;
  file_ptr armap_datepos;
};

constexpr size_t ARMAP_HDR_SIZE = 60;

// The parsed header of one member (member_data); the head is what the I/O
// layer reads.
struct arch_elt_data {
  oxl_areltdata_head head;
  uint32_t extra_size;
  const char *filename;
  file_ptr nested_pos;
  // The archive whose cache holds the member and its key there, so that a
  // member closed on its own leaves the cache.
  oxl *parent;
  file_ptr key;
};

inline archive_data *oxl_ardata(oxl *abfd) { return static_cast<archive_data *>(abfd->format_data); }
inline arch_elt_data *arch_eltdata(oxl *abfd) { return static_cast<arch_elt_data *>(abfd->member_data); }

// One symbol gathered for a symbol map being written.
struct oxl_orl {
  char **name;
  oxl *member;
  int32_t namidx;
};

// Reading.
const oxl_target *oxl_generic_archive_p(oxl *);
bool oxl_slurp_armap(oxl *);
bool oxl_slurp_bsd_armap_f2(oxl *);
bool _oxl_slurp_extended_name_table(oxl *);
void *_oxl_generic_read_ar_hdr(oxl *);
void *_oxl_generic_read_ar_hdr_mag(oxl *, const char *mag);
oxl *oxl_generic_openr_next_archived_file(oxl *archive, oxl *last);
oxl *_oxl_generic_get_elt_at_index(oxl *, long index);
int oxl_generic_stat_arch_elt(oxl *, struct stat *);
oxl *_oxl_get_elt_at_filepos(oxl *archive, file_ptr filepos);
oxl *_oxl_look_for_oxl_in_cache(oxl *archive, file_ptr filepos);
bool _oxl_add_oxl_to_archive_cache(oxl *archive, file_ptr filepos, oxl *member);
oxl *_oxl_create_empty_archive_element_shell(oxl *archive);
const char *_oxl_append_relative_path(oxl *archive, const char *name);

// Writing.
bool _oxl_generic_mkarchive(oxl *);
bool _oxl_write_archive_contents(oxl *);
bool _oxl_compute_and_write_armap(oxl *, unsigned int elength);
bool coff_write_armap(oxl *, unsigned int elength, oxl_orl *map, unsigned int orl_count, int stridx);
bool bsd_write_armap(oxl *, unsigned int elength, oxl_orl *map, unsigned int orl_count, int stridx);
bool _oxl_archive_coff_construct_extended_name_table(oxl *, char **table, oxl_size_type *len, const char **name);
bool _oxl_archive_bsd_construct_extended_name_table(oxl *, char **table, oxl_size_type *len, const char **name);
bool _oxl_archive_bsd44_construct_extended_name_table(oxl *, char **table, oxl_size_type *len, const char **name);
void oxl_dont_truncate_arname(oxl *, const char *pathname, char *hdr);
void oxl_bsd_truncate_arname(oxl *, const char *pathname, char *hdr);
void oxl_zuk_truncate_arname(oxl *, const char *pathname, char *hdr);
bool _oxl_generic_write_ar_hdr(oxl *archive, oxl *member);
bool _oxl_bsd44_write_ar_hdr(oxl *archive, oxl *member);
bool _oxl_archive_bsd_update_armap_timestamp(oxl *);
void _oxl_ar_spacepad(char *p, size_t n, const char *fmt, long val);

// Installs the generic archive operations of every ELF vector.
void _oxl_target_set_archive_ops(oxl_target *);

#endif
