# placeholder: filled in by the Windows cross-build of libmosquitto and protobuf-lite
