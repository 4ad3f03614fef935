target_sources(morvalt_tests PRIVATE)
