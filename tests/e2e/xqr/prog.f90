      program p
      end
