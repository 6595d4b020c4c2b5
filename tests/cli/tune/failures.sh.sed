s/fake_ort_old\.\(so\|dll\)/fake_ort_old.LIB/g
