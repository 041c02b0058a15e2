# The fuzz targets and the product libraries each reads with; shared by the
# clang project (project/) and the replay of kept inputs in the normal build.
set(SLATIX_FUZZ_TARGETS wire server archive region_data gdi_path ink board_file board_session board_file_link)
set(SLATIX_FUZZ_LIBS_wire slatix_wire)
set(SLATIX_FUZZ_LIBS_server slatix_roomd_lib slatix_filed_lib)
set(SLATIX_FUZZ_LIBS_archive slatix_archive)
set(SLATIX_FUZZ_LIBS_region_data slatix_platform_gdi)
set(SLATIX_FUZZ_LIBS_gdi_path slatix_platform_gdi)
set(SLATIX_FUZZ_LIBS_ink slatix_platform_ink)
set(SLATIX_FUZZ_LIBS_board_file slatix_engine)
set(SLATIX_FUZZ_LIBS_board_session slatix_collab_board)
set(SLATIX_FUZZ_LIBS_board_file_link slatix_collab_board)
